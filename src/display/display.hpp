// Plots of the grid and the flow: colour table, view fitting, grid, velocity vectors, isobars.
#pragma once

#include "display/surface.hpp"
#include "state/state.hpp"

#include <string_view>

namespace viruraz {

// The three view fields, read at every redraw by the numeric-prefix rule.
struct ViewTexts {
    std::string_view scale = "4.5";  // Scale=: zoom about the plot centre
    std::string_view xo    = "3500"; // Xo=: plot centre, twips from the left
    std::string_view yo    = "4000"; // Yo=: plot centre, twips from the top
};

void set_color(State& s);                     // 251-step blue–cyan–green–yellow–red scale
void co_maxmin(State& s);                     // display copies, extents, vmax, pmax, pmin
void l_init(State& s, const ViewTexts& view); // scl, xoff, yoff from the extents and view
void mesh_ij(const State& s, Surface& g);     // every ring and every ray of the grid
void v_vector(const State& s, Surface& g);    // one arrow per node, coloured by speed
void cont(const State& s, Surface& g);        // 50 isobars, coloured from blue to red

// Entry k of the colour table as a colour, rounded to a whole colour value (k = 0..512).
Colour colour_at(const State& s, int k);

// Colour index ⌊250·(speed/vmax)⌋ of an arrow, kept within 0..250 even for a speed that is not
// a number or exceeds vmax.
int speed_index(double speed, double vmax);

// What follows the grid's generation: fit the view to the new grid and draw it.
void draw_grid(State& s, const ViewTexts& view, Surface& g);

} // namespace viruraz
