// The body-fitted O-grid around the unit-diameter cylinder and the metrics of the mapping from
// the index plane (ξ = j, η = i, unit spacing) to the physical plane (docs/method.md, "The
// O-grid" and "Metrics and the nine-point Laplacian").
#pragma once

#include "state/state.hpp"

namespace viruraz {

// Node coordinates x, y of rings i = 1..ny and rays j = 1..nx (ray nx repeats ray 1). The
// caller fits the view to the new grid and draws it right afterwards (display: draw_grid).
void grid(State& s, double gr);

// Transformation metrics, 1/J and the Laplacian coefficients c1..c5 at i = 2..ny−1, j = 2..nx.
void vtrans(State& s);

} // namespace viruraz
