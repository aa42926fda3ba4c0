// The list of plots: every name finds its plot and only its own, the list reads as the help
// texts and messages show it, and each plot draws through the surface it is given.
#include "common/default_state.hpp"
#include "display/plots.hpp"
#include "display/recording_surface.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace viruraz {
namespace {

struct NameCase {
    const char* text;
    std::optional<Plot> want;
};
constexpr NameCase kNameCases[] = {
    {"vectors", Plot::vectors},     {"isobars", Plot::isobars}, {"grid", Plot::grid},
    {"vorticity", Plot::vorticity}, {"dye", Plot::dye},         {"Vectors", std::nullopt},
    {"vector", std::nullopt},       {"", std::nullopt},         {"grid ", std::nullopt},
};

TEST(PlotList, NamesFindTheirPlots) {
    for (const auto& c : kNameCases) {
        SCOPED_TRACE(c.text);
        const auto plot = plot_named(c.text);
        EXPECT_EQ(plot, c.want);
        if (plot) {
            EXPECT_EQ(plot_entry(*plot).name, c.text);
        }
    }
    EXPECT_EQ(plot_names(), "vectors, isobars, grid, vorticity or dye");
}

// Vectors, isobars and vorticity clear the area before they draw; the grid draws over what it
// shows, as after the grid's generation. Each is one plot on the surface.
TEST(PlotList, EveryPlotDrawsOnePlotOnTheSurface) {
    auto s = testing::make_state();
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j) {
            s->u(i, j) = 1 + 0.1 * s->y(i, j);
            s->v(i, j) = 0.1 * s->x(i, j);
            s->p(i, j) = s->x(i, j);
        }
    auto w = std::make_unique<View>();
    set_color(*w);
    for (const PlotEntry& e : kPlots) {
        SCOPED_TRACE(std::string(e.name));
        RecordingSurface g;
        fit_and_draw(*s, e.plot, ViewParams{}, *w, g);
        EXPECT_EQ(g.plots_begun, 1);
        EXPECT_EQ(g.plots_ended, 1);
        ASSERT_FALSE(g.primitives.empty());
        EXPECT_EQ(g.primitives.front().kind == Primitive::Kind::clear, e.plot != Plot::grid);
        EXPECT_GT(g.count(Primitive::Kind::line), 100u);
    }
}

} // namespace
} // namespace viruraz
