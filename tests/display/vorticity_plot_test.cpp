// Vorticity contours: each on its level, clockwise and counter-clockwise vorticity on their own
// sides of the colour table.
#include "common/flow_state.hpp"
#include "display/display.hpp"
#include "display/recording_surface.hpp"
#include "display/vorticity_plot.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace viruraz {
namespace {

TEST(VorticityPlot, LevelsGrowGeometricallyOnBothSides) {
    EXPECT_DOUBLE_EQ(vorticity_level(1), 0.1);
    EXPECT_DOUBLE_EQ(vorticity_level(-1), -0.1);
    EXPECT_NEAR(vorticity_level(15), 0.1 * std::pow(1.3, 14), 1e-12);
    for (int k = 1; k < kVorticityLevels; ++k)
        EXPECT_NEAR(vorticity_level(k + 1) / vorticity_level(k), 1.3, 1e-12);
}

TEST(VorticityPlot, LevelColoursRunFromBlueThroughCyanAndOrangeToRed) {
    EXPECT_EQ(vorticity_colour_index(-kVorticityLevels), 0);
    EXPECT_EQ(vorticity_colour_index(-1), 60);
    EXPECT_EQ(vorticity_colour_index(1), 176);
    EXPECT_EQ(vorticity_colour_index(kVorticityLevels), 250);
    for (int k = 1; k < kVorticityLevels; ++k) {
        EXPECT_GT(vorticity_colour_index(-k), vorticity_colour_index(-k - 1));
        EXPECT_LT(vorticity_colour_index(k), vorticity_colour_index(k + 1));
    }
}

// A field ω = y has the contours y = ±0.1·1.3^(k−1), each drawn in the colour of its level,
// the negative ones below the axis.
TEST(VorticityPlot, ContoursLieOnTheirLevels) {
    auto s = testing::grid_state();
    auto w = std::make_unique<View>();
    set_color(*w);
    co_maxmin(*s, *w);
    l_init(*w, ViewParams{});
    auto omega = std::make_unique<Node>();
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j)
            (*omega)(i, j) = s->y(i, j);
    RecordingSurface g;
    vorticity_contours(*s, *w, *omega, g);
    EXPECT_EQ(g.plots_begun, 1);
    EXPECT_EQ(g.plots_ended, 1);
    ASSERT_EQ(g.count(Primitive::Kind::clear), 1u);

    int above = 0, below = 0;
    for (const Primitive& p : g.of_kind(Primitive::Kind::line)) {
        if (!p.colour)
            continue; // the outlines
        // The level from the colour, the y of both ends from the screen transform.
        int level = 0;
        for (int k = -kVorticityLevels; k <= kVorticityLevels; ++k)
            if (k != 0 && colour_at(*w, vorticity_colour_index(k)) == *p.colour)
                level = k;
        ASSERT_NE(level, 0);
        for (const float Y : {p.y1, p.y2})
            EXPECT_NEAR((w->yoff - Y) / w->scl, vorticity_level(level), 1e-3);
        (level > 0 ? above : below) += 1;
    }
    EXPECT_GT(above, 100);
    EXPECT_EQ(above, below); // the field is odd about the axis
}

// The plot of a flow draws the contours of its vorticity: a shear flow u = −y²/2, ω ≈ y.
TEST(VorticityPlot, OfAFlowDrawsItsVorticity) {
    auto s = testing::grid_state();
    auto w = std::make_unique<View>();
    testing::lay_flow(*s, [](double, double y) { return testing::Flow{-0.5 * y * y, 0, 0}; });
    set_color(*w);
    co_maxmin(*s, *w);
    l_init(*w, ViewParams{});
    RecordingSurface g;
    vorticity_plot(*s, *w, g);
    // Every level of the field's range is drawn, in its colour, on its side of the axis.
    for (const int k : {-15, -3, 1, 15}) {
        SCOPED_TRACE(k);
        const Colour c = colour_at(*w, vorticity_colour_index(k));
        int n          = 0;
        for (const Primitive& p : g.of_kind(Primitive::Kind::line))
            if (p.colour == c) {
                ++n;
                EXPECT_EQ(p.y1<w->yoff, k> 0);
            }
        EXPECT_GT(n, 0);
    }
}

} // namespace
} // namespace viruraz
