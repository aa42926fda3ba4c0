// The list of plots and the lookups on it.
#include "display/plots.hpp"

#include "display/vorticity_plot.hpp"

namespace viruraz {

namespace {

void draw_grid_lines(const State& s, const View& w, Surface& g) { mesh_ij(s, w, g); }

} // namespace

const std::array<PlotEntry, 4> kPlots = {{
    {Plot::vectors, "vectors", "velocity vectors coloured by speed", "速度ベクトル", v_vector},
    {Plot::isobars, "isobars", "50 isobars from blue to red", "等圧線", cont},
    {Plot::grid, "grid", "the O-grid", "", draw_grid_lines},
    {Plot::vorticity, "vorticity", "vorticity contours, clockwise blue, counter-clockwise red",
     "渦度", vorticity_plot},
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

void fit_and_draw(const State& s, Plot plot, const ViewParams& view, View& w, Surface& g) {
    co_maxmin(s, w);
    l_init(w, view);
    plot_entry(plot).draw(s, w, g);
}

} // namespace viruraz
