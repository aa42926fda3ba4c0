// Vorticity contours: the same fixed levels in every frame, ω = ±0.1·1.3^(k−1) for k = 1..15
// (0.1 to 3.9, each 30 % above the one before, so that the weak vortices far down the street
// show beside the strong shear layers at the wall), the clockwise (negative) ones from cyan to
// blue and the counter-clockwise (positive) ones from orange to red in the colour table, so the
// two rows of a vortex street tell apart at a glance. A fixed colour range scales every level by
// the view's wscale (1 otherwise), so that the top level is the range's largest |ω|.
#pragma once

#include "display/display.hpp"

namespace viruraz {

inline constexpr int kVorticityLevels = 15; // on each side of zero

// Level k = ±1..±15: ±0.1·1.3^(|k|−1).
double vorticity_level(int k);

// Colour-table index of level k = ±1..±15: −1 → 60 (cyan) down to −15 → 0 (blue),
// +1 → 176 (orange) up to +15 → 250 (red).
int vorticity_colour_index(int k);

// Draws the contours of the vorticity of the state's flow with the view set by co_maxmin and
// l_init and the colour table of set_color, then the outlines of the wall and the outer ring.
void vorticity_plot(const State& s, const View& v, Surface& g);

// The same contours of a given field w at the nodes i = 1..ny, j = 1..nx.
void vorticity_contours(const Counts& n, const View& v, const Node& w, Surface& g);

} // namespace viruraz
