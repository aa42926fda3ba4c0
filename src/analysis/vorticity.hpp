// Vorticity ω = ∂v/∂x − ∂u/∂y at every node, from the index-space differences and the metrics:
//   u_y = (x_ξ·u_η − x_η·u_ξ)/J,   v_x = (y_η·v_ξ − y_ξ·v_η)/J.
#pragma once

#include "state/state.hpp"

namespace viruraz {

// ω at i = 1..ny, j = 1..nx. The interior (i = 2..ny−1, j = 2..nx) uses the stored metrics
// and central differences; the wall and the outer ring use second-order one-sided η
// differences of their own, and column 1 repeats column nx (the same nodes).
void vorticity(const State& s, Node& w);

} // namespace viruraz
