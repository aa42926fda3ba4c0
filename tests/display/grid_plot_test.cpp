// The grid plot: every ring, then every radial line, in the foreground colour, at the places the
// default view gives them, and the view fitted first by draw_grid.
#include "common/default_state.hpp"
#include "display/display.hpp"
#include "display/recording_surface.hpp"
#include "grid/grid.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace viruraz {
namespace {

using Kind = Primitive::Kind;

// Polar place of a surface point about the plot centre (3500, 4000): radius in twips and the
// angle in the flow's sense (counter-clockwise, y up).
struct Polar {
    double r, theta;
};
Polar polar(float X, float Y) {
    const double dx = X - 3500.0, dy = 4000.0 - Y;
    return {std::hypot(dx, dy), std::atan2(dy, dx)};
}

// Difference of two angles folded into (−π, π].
double angle_gap(double a, double b) { return std::remainder(a - b, 2 * M_PI); }

TEST(MeshIj, DrawsEveryRingThenEveryRadialLine) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    RecordingSurface g;
    draw_grid(*s, ViewParams{}, *w, g);
    ASSERT_EQ(g.primitives.size(), 4900u); // no clear: only lines
    ASSERT_EQ(g.count(Kind::line), 4900u);
    for (const auto& p : g.primitives)
        ASSERT_FALSE(p.colour); // the foreground colour

    const double gr     = Params{}.gr;
    const double scl    = w->scl;
    const double dtheta = 2 * M_PI / 60;
    std::size_t k       = 0;
    // 41·60 = 2460 ring segments: ring i from ray j to ray j + 1.
    for (int i = 1; i <= 41; ++i)
        for (int j = 1; j <= 60; ++j, ++k) {
            SCOPED_TRACE(::testing::Message() << "ring " << i << ", ray " << j);
            const auto& p = g.primitives[k];
            const Polar a = polar(p.x1, p.y1), b = polar(p.x2, p.y2);
            EXPECT_NEAR(a.r, scl * ring_radius(i, gr), 0.01);
            EXPECT_NEAR(b.r, scl * ring_radius(i, gr), 0.01);
            EXPECT_NEAR(angle_gap(a.theta, (j - 1) * dtheta), 0, 1e-4);
            EXPECT_NEAR(angle_gap(b.theta, j * dtheta), 0, 1e-4);
        }
    // 40·61 = 2440 radial segments: ray j from ring i to ring i + 1.
    for (int i = 1; i <= 40; ++i)
        for (int j = 1; j <= 61; ++j, ++k) {
            SCOPED_TRACE(::testing::Message() << "ray " << j << ", ring " << i);
            const auto& p = g.primitives[k];
            const Polar a = polar(p.x1, p.y1), b = polar(p.x2, p.y2);
            EXPECT_NEAR(a.r, scl * ring_radius(i, gr), 0.01);
            EXPECT_NEAR(b.r, scl * ring_radius(i + 1, gr), 0.01);
            EXPECT_NEAR(angle_gap(a.theta, (j - 1) * dtheta), 0, 1e-4);
            EXPECT_NEAR(angle_gap(b.theta, (j - 1) * dtheta), 0, 1e-4);
        }
}

// With the default view the wall is a circle of about 754 twips around (3500, 4000); rings 1 to
// 29 lie wholly inside the area, 30 to 35 cross its edge, 36 to 41 lie wholly outside, and all of
// them are passed to the surface.
TEST(MeshIj, RingsAgainstTheAreaInTheDefaultView) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    RecordingSurface g;
    draw_grid(*s, ViewParams{}, *w, g);
    const auto inside = [](float X, float Y) {
        return 0 <= X && X <= kAreaWidth && 0 <= Y && Y <= kAreaHeight;
    };
    EXPECT_NEAR(polar(g.primitives[0].x1, g.primitives[0].y1).r, 753.77, 0.01);
    for (int i = 1; i <= 41; ++i) {
        int in = 0;
        for (int j = 1; j <= 60; ++j) {
            const auto& p = g.primitives[std::size_t((i - 1) * 60 + (j - 1))];
            in += inside(p.x1, p.y1);
        }
        SCOPED_TRACE(i);
        if (i <= 29)
            EXPECT_EQ(in, 60);
        else if (i <= 35)
            EXPECT_TRUE(0 < in && in < 60) << in;
        else
            EXPECT_EQ(in, 0);
    }
}

// The seam's radial line is drawn twice on the same place, at ray 1 and at ray nx.
TEST(MeshIj, SeamRadialLineDrawnTwice) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    RecordingSurface g;
    draw_grid(*s, ViewParams{}, *w, g);
    for (int i = 1; i <= 40; ++i) {
        const auto& first = g.primitives[std::size_t(2460 + (i - 1) * 61)];
        const auto& last  = g.primitives[std::size_t(2460 + (i - 1) * 61 + 60)];
        EXPECT_NEAR(first.x1, last.x1, 1e-3);
        EXPECT_NEAR(first.y1, last.y1, 1e-3);
        EXPECT_NEAR(first.x2, last.x2, 1e-3);
        EXPECT_NEAR(first.y2, last.y2, 1e-3);
    }
}

// draw_grid fits the view to the grid before it draws, in one plot of the surface.
TEST(DrawGrid, FitsTheViewThenDraws) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    RecordingSurface g;
    draw_grid(*s, view_params_from({"1", "100", "200"}), *w, g);
    EXPECT_NEAR(w->xwid, 21.49191279478216, 1e-12);
    EXPECT_DOUBLE_EQ(w->scl, 7200 / w->ywid);
    EXPECT_NEAR(w->xoff, 100, 1e-9);
    EXPECT_NEAR(w->yoff, 200, 1e-9);
    EXPECT_EQ(g.plots_begun, 1);
    EXPECT_EQ(g.plots_ended, 1);
    // The outer ring's first node, at x = r_41, y = 0, lands at (100 + 3600, 200).
    const auto& outer = g.primitives[40 * 60];
    EXPECT_NEAR(outer.x1, 3700, 1e-3);
    EXPECT_NEAR(outer.y1, 200, 1e-3);
}

} // namespace
} // namespace viruraz
