// Every plot of the flow, listed once: its name (as options and menus give it), what it shows
// and how it is drawn. The window, the PNG writer and the batch runner all draw from this list;
// a new plot is one more entry here and its drawing procedure beside the others.
#pragma once

#include "display/display.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viruraz {

enum class Plot { vectors, isobars, grid, vorticity };

struct PlotEntry {
    Plot plot;
    std::string_view name; // "vectors", ...
    std::string_view what; // a line for help texts
    // Its name in the window's plot choice ("速度ベクトル"), UTF-8; empty for a plot the window
    // does not offer (the grid, which the window draws once, after the grid's generation).
    std::string_view caption;
    // Draws the plot of s with the colour table and the view fitted in w. The grid draws over
    // what the surface shows; the others clear it first.
    void (*draw)(const State& s, const View& w, Surface& g);
};

extern const std::array<PlotEntry, 4> kPlots;

const PlotEntry& plot_entry(Plot plot);

// The plot of that name, or nothing.
std::optional<Plot> plot_named(std::string_view name);

// The names as a list for messages and help: "vectors, isobars, grid or vorticity".
std::string plot_names();

// The plots the window offers (those with a caption), in the list's order.
std::vector<Plot> window_plots();

// The view fitted to the field (co_maxmin, l_init), then the plot drawn into g.
void fit_and_draw(const State& s, Plot plot, const ViewParams& view, View& w, Surface& g);

} // namespace viruraz
