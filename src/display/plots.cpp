// The list of plots and the lookups on it.
#include "display/plots.hpp"

#include "display/dye_plot.hpp"
#include "display/vorticity_plot.hpp"

#include <algorithm>
#include <cmath>

namespace viruraz {

namespace {

void draw_grid_lines(const State& s, const View& w, const Tracers*, Surface& g) {
    mesh_ij(s, w, g);
}
void draw_vectors(const State& s, const View& w, const Tracers*, Surface& g) { v_vector(s, w, g); }
void draw_isobars(const State& s, const View& w, const Tracers*, Surface& g) { cont(s, w, g); }
void draw_vorticity(const State& s, const View& w, const Tracers*, Surface& g) {
    vorticity_plot(s, w, g);
}

} // namespace

const std::array<PlotEntry, 5> kPlots = {{
    {Plot::vectors, "vectors", "velocity vectors coloured by speed", "速度ベクトル", draw_vectors,
     speed_key},
    {Plot::isobars, "isobars", "50 isobars from blue to red", "等圧線", draw_isobars, pressure_key},
    {Plot::grid, "grid", "the O-grid", "", draw_grid_lines, nullptr},
    {Plot::vorticity, "vorticity", "vorticity contours, clockwise blue, counter-clockwise red",
     "渦度", draw_vorticity, vorticity_key},
    {Plot::dye, "dye", "dye released near the cylinder and upstream, coloured by age", "流脈線",
     dye_plot, age_key},
}};

const PlotEntry& plot_entry(Plot plot) {
    for (const PlotEntry& e : kPlots)
        if (e.plot == plot)
            return e;
    return kPlots[0];
}

std::optional<Plot> plot_named(std::string_view name) {
    for (const PlotEntry& e : kPlots)
        if (e.name == name)
            return e.plot;
    return std::nullopt;
}

std::string plot_names() {
    std::string list;
    for (std::size_t k = 0; k < kPlots.size(); ++k) {
        if (k > 0)
            list += k + 1 == kPlots.size() ? " or " : ", ";
        list += kPlots[k].name;
    }
    return list;
}

std::vector<Plot> window_plots() {
    std::vector<Plot> out;
    for (const PlotEntry& e : kPlots)
        if (!e.caption.empty())
            out.push_back(e.plot);
    return out;
}

void fit_colours(const State& s, Plot plot, const PlotExtras& x, View& w) {
    w.vmin   = 0;
    w.wscale = 1;
    w.amin   = 0;
    w.amax   = x.dye != nullptr ? oldest_age(*x.dye, s.t) : 0;
    if (!x.range)
        return;
    const double lo = x.range->lo, hi = x.range->hi;
    switch (plot) {
    case Plot::vectors:
        w.vmin = lo;
        w.vmax = hi;
        break;
    case Plot::isobars:
        w.pmin = lo;
        w.pmax = hi;
        break;
    case Plot::vorticity: // the top level at the larger end, the levels symmetric about zero
        w.wscale = std::max(std::fabs(lo), std::fabs(hi)) / vorticity_level(kVorticityLevels);
        break;
    case Plot::dye:
        w.amin = lo;
        w.amax = hi;
        break;
    case Plot::grid:
        break;
    }
}

void fit_and_draw(const State& s, Plot plot, const ViewParams& view, const PlotExtras& x, View& w,
                  Surface& g) {
    if (x.colours != ColourMap::classic)
        set_colours(w, x.colours);
    co_maxmin(s, w);
    l_init(w, view);
    fit_colours(s, plot, x, w);
    plot_entry(plot).draw(s, w, x.dye, g);
    if (x.bar_beside)
        if (const auto key = colour_key(plot, w))
            draw_colour_bar_beside(*key, g);
}

void fit_and_draw(const State& s, Plot plot, const ViewParams& view, View& w, Surface& g) {
    fit_and_draw(s, plot, view, PlotExtras{}, w, g);
}

std::optional<ColourKey> colour_key(Plot plot, const View& w) {
    const auto key = plot_entry(plot).key;
    if (key == nullptr)
        return std::nullopt;
    return key(w);
}

bool has_colour_bar(Plot plot) { return plot_entry(plot).key != nullptr; }

} // namespace viruraz
