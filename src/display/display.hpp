// Plots of the grid and the flow: colour table, view fitting, grid, velocity vectors, isobars.
#pragma once

#include "display/surface.hpp"
#include "state/state.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace viruraz {

// The three view fields as typed, read at every redraw by the numeric-prefix rule.
struct ViewTexts {
    std::string_view scale; // Scale=: zoom about the plot centre
    std::string_view xo;    // Xo=: plot centre, twips from the left
    std::string_view yo;    // Yo=: plot centre, twips from the top
};

// The numbers the view fields stand for, by the numeric-prefix rule.
ViewParams view_params_from(const ViewTexts& texts);

// What the display keeps of its own between plots: the colour table, copies of the node
// coordinates, the extents of the grid and the ranges of the field, and the screen transform.
// The solver never reads it.
struct View {
    Node xd, yd;                        // display copies of x, y
    std::array<double, 513> col{};      // colour table, entries red + 256·green + 65536·blue
    double xwid = 0, ywid = 0;          // extent of the grid
    double xsum = 0, ysum = 0;          // xmax + xmin, ymax + ymin
    double vmax = 0;                    // largest speed
    double pmax = 0, pmin = 0;          // pressure range
    double scl = 0, xoff = 0, yoff = 0; // X = scl·x + xoff, Y = yoff − scl·y (twips)
    // The ends of the colours beside vmax, pmin and pmax, set with them before a plot is drawn
    // (plots.hpp: fit_and_draw); a fixed colour range replaces all of them.
    double vmin   = 0;         // speed of col(0): 0, or a fixed range's low end
    double wscale = 1;         // factor of the vorticity levels: 1, or as a fixed range asks
    double amin = 0, amax = 0; // dye ages of col(0) and col(250)
};

void set_color(View& w);                      // 251-step blue–cyan–green–yellow–red scale
void co_maxmin(const State& s, View& w);      // display copies, extents, vmax, pmax, pmin
void l_init(View& w, const ViewParams& view); // scl, xoff, yoff from the extents and view

// The flow point (x, y) drawn at (X, Y) twips by the screen transform of w, its inverse
// x = (X − xoff)/scl, y = (yoff − Y)/scl; nothing when scl is 0 (every node on one point) or
// not a number.
std::optional<std::array<double, 2>> flow_point(const View& w, double X, double Y);

// The mouse's view changes, as the numbers of the Scale=, Xo= and Yo= fields. Zooming by
// `factor` about (X, Y) twips keeps the flow point drawn there where it is: with
// scl' = factor·scl, X = scl'·x + xoff' for the same x gives Xo' = X + factor·(Xo − X), and
// Yo' = Y + factor·(Yo − Y) likewise. Panning moves the picture by (dX, dY) twips.
ViewParams zoom_about(const ViewParams& v, double X, double Y, double factor);
ViewParams pan_by(const ViewParams& v, double dX, double dY);
void mesh_ij(const Counts& n, const View& w, Surface& g); // every ring and every ray
void v_vector(const State& s, const View& w, Surface& g); // one arrow per node, by speed
void cont(const State& s, const View& w, Surface& g);     // 50 isobars, blue to red

// Entry k of the colour table as a colour, rounded to a whole colour value (k = 0..512).
Colour colour_at(const View& w, int k);

// Colour index ⌊250·(speed/vmax)⌋ of an arrow, kept within 0..250 even for a speed that is not
// a number or exceeds vmax.
int speed_index(double speed, double vmax);

// What follows the grid's generation: fit the view to the new grid and draw it.
void draw_grid(const State& s, const ViewParams& view, View& w, Surface& g);

} // namespace viruraz
