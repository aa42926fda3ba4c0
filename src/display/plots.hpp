// Every plot of the flow, listed once: its name (as options and menus give it), what it shows
// and how it is drawn. The window, the PNG writer and the batch runner all draw from this list;
// a new plot is one more entry here and its drawing procedure beside the others.
#pragma once

#include "display/colour_bar.hpp"
#include "display/display.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viruraz {

enum class Plot { vectors, isobars, grid, vorticity, dye };

class Tracers;

struct PlotEntry {
    Plot plot;
    std::string_view name; // "vectors", ...
    std::string_view what; // a line for help texts
    // Its name in the window's plot choice ("速度ベクトル"), UTF-8; empty for a plot the window
    // does not offer (the grid, which the window draws once, after the grid's generation).
    std::string_view caption;
    // Draws the plot of s with the colour table and the view fitted in w (and the dye's
    // particles, which only the dye plot reads; it may have none). The grid draws over what the
    // surface shows; the others clear it first.
    void (*draw)(const State& s, const View& w, const Tracers* dye, Surface& g);
    // What its colours stand for, with the ranges fitted in w; none for a plot of one colour.
    ColourKey (*key)(const View& w);
};

extern const std::array<PlotEntry, 5> kPlots;

const PlotEntry& plot_entry(Plot plot);

// The plot of that name, or nothing.
std::optional<Plot> plot_named(std::string_view name);

// The names as a list for messages and help: "vectors, isobars, grid or vorticity".
std::string plot_names();

// The plots the window offers (those with a caption), in the list's order.
std::vector<Plot> window_plots();

// What a plot may take besides the state and the view: its colour map (--colours), a fixed
// range of its colours (--colour-range), the dye's particles, and whether its colour bar is drawn
// in the strip right of the drawing area (the pictures', kBarStrip twips wide; the window draws the
// bar itself, where it likes, with draw_colour_bar).
struct PlotExtras {
    ColourMap colours = ColourMap::classic;
    std::optional<ColourRange> range;
    const Tracers* dye = nullptr;
    bool bar_beside    = false;
};

// The ends of the plot's colours in the view fitted to s: vmin = 0, wscale = 1 and the dye's
// ages from 0 to the oldest particle's, unless a fixed range replaces the ends of the plot's
// own colours (vmin, vmax; pmin, pmax; wscale; amin, amax).
void fit_colours(const State& s, Plot plot, const PlotExtras& x, View& w);

// The view fitted to the field (co_maxmin, l_init, fit_colours), then the plot drawn into g,
// and its colour bar beside it when x asks. The colour table is the caller's (set_color) for
// the classic map; another map is written into it here (set_colours).
void fit_and_draw(const State& s, Plot plot, const ViewParams& view, const PlotExtras& x, View& w,
                  Surface& g);
// The same with no extras: no fixed range, no dye, no bar.
void fit_and_draw(const State& s, Plot plot, const ViewParams& view, View& w, Surface& g);

// The key of the plot as fitted in w, or nothing for a plot of one colour (the grid).
std::optional<ColourKey> colour_key(Plot plot, const View& w);

// Whether the plot's pictures carry a colour bar, and so the strip of kBarStrip twips.
bool has_colour_bar(Plot plot);

} // namespace viruraz
