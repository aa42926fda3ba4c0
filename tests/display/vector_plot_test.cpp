// The velocity vector plot: the outline, the shape and direction of each arrow, its colour by the
// rounded-down speed index, and the nodes that get none.
#include "common/default_state.hpp"
#include "display/display.hpp"
#include "display/recording_surface.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace viruraz {
namespace {

using Kind = Primitive::Kind;

constexpr std::size_t kOutline = 2 * 60 + 2 * 40; // wall and outer rings, seam twice

// A default state at rest but for the given node velocities, plotted in the view given.
struct NodeVelocity {
    int i, j;
    double u, v;
};
RecordingSurface plot(const std::vector<NodeVelocity>& nodes, const ViewParams& view = {}) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    for (const auto& n : nodes) {
        s->u(n.i, n.j) = n.u;
        s->v(n.i, n.j) = n.v;
    }
    set_color(*w);
    co_maxmin(*s, *w);
    l_init(*w, view);
    RecordingSurface g;
    v_vector(*s, *w, g);
    return g;
}

struct Arrow {
    Primitive shaft, barb1, across, barb2;
};
Arrow arrow(const RecordingSurface& g, std::size_t n) {
    const std::size_t k = 1 + kOutline + 4 * n;
    return {g.primitives.at(k), g.primitives.at(k + 1), g.primitives.at(k + 2),
            g.primitives.at(k + 3)};
}

TEST(VVector, FlowAtRestGivesTheOutlineAlone) {
    const RecordingSurface g = plot({});
    ASSERT_EQ(g.primitives.size(), 1 + kOutline);
    EXPECT_EQ(g.primitives[0].kind, Kind::clear);
    for (std::size_t k = 1; k < g.primitives.size(); ++k) {
        EXPECT_EQ(g.primitives[k].kind, Kind::line);
        EXPECT_FALSE(g.primitives[k].colour);
    }
    EXPECT_EQ(g.plots_begun, 1);
    EXPECT_EQ(g.plots_ended, 1);
}

// Outline: wall and outer segment in turn around the rings, then the seam along ray 1 and ray nx
// in turn (both on y = 0, to the right of the centre).
TEST(VVector, OutlineWallOuterThenSeam) {
    const RecordingSurface g = plot({});
    const auto radius        = [](float X, float Y) { return std::hypot(X - 3500.0, Y - 4000.0); };
    for (std::size_t k = 0; k < 120; ++k) {
        const auto& p = g.primitives[1 + k];
        EXPECT_NEAR(radius(p.x1, p.y1), k % 2 == 0 ? 753.77 : 16200.0, 0.01) << k;
    }
    for (std::size_t k = 120; k < kOutline; ++k) {
        const auto& p = g.primitives[1 + k];
        EXPECT_NEAR(p.y1, 4000, 1e-3) << k;
        EXPECT_NEAR(p.y2, 4000, 1e-3) << k;
        EXPECT_LT(p.x1, p.x2) << k;
    }
}

// Surface offsets of the tip from the base and of the barbs' ends from the tip, to tol.
struct ArrowCase {
    double u, v;
    double tip_dx, tip_dy;
    double b1_dx, b1_dy, b2_dx, b2_dy;
    double tol;
};
constexpr ArrowCase kArrowCases[] = {
    {1, 0, 500, 0, -123.101, 21.706, -123.101, -21.706, 1e-3},        // free stream: head right
    {-1, 0, -500, 0, 123.101, -21.706, 123.101, 21.706, 1e-3},        // φ = π: head left
    {0, 1, 0, -500, 21.706, 123.101, -21.706, 123.101, 1e-3},         // straight up, barbs below
    {0.0001, 1, 0.05, -500, 21.706, 123.101, -21.706, 123.101, 1e-3}, // |u| ≤ 0.0001: up
    {-0.00005, 1, -0.025, -500, 21.706, 123.101, -21.706, 123.101, 1e-3},
    {0, -1, 0, 500, -21.706, -123.101, 21.706, -123.101, 1e-3}, // straight down, barbs above
    // |u| ≤ 0.0001 and v = 0: the head is turned down the surface (φ = π/2), L = 0.0125.
    {0.0001, 0, 0.05, 0, -0.0021706, -0.0123101, 0.0021706, -0.0123101, 1e-6},
};

// Every node drawn at (0, 0) by Scale 0 and the centre (0, 0), so offsets keep their digits.
TEST(VVector, ArrowShaftAndBarbs) {
    for (const auto& c : kArrowCases) {
        SCOPED_TRACE(::testing::Message() << "u = " << c.u << ", v = " << c.v);
        const RecordingSurface g = plot({{20, 10, c.u, c.v}}, view_params_from({"0", "0", "0"}));
        ASSERT_EQ(g.primitives.size(), 1 + kOutline + 4);
        const Arrow a = arrow(g, 0);
        EXPECT_EQ(a.shaft.x1, 0);
        EXPECT_EQ(a.shaft.y1, 0);
        EXPECT_NEAR(a.shaft.x2, c.tip_dx, c.tol);
        EXPECT_NEAR(a.shaft.y2, c.tip_dy, c.tol);
        EXPECT_NEAR(a.barb1.x2 - a.shaft.x2, c.b1_dx, c.tol);
        EXPECT_NEAR(a.barb1.y2 - a.shaft.y2, c.b1_dy, c.tol);
        EXPECT_NEAR(a.barb2.x1 - a.shaft.x2, c.b2_dx, c.tol);
        EXPECT_NEAR(a.barb2.y1 - a.shaft.y2, c.b2_dy, c.tol);
        // The head is closed: tip → barb 1 → barb 2 → tip.
        EXPECT_EQ(a.barb1.x1, a.shaft.x2);
        EXPECT_EQ(a.barb1.y1, a.shaft.y2);
        EXPECT_EQ(a.across.x1, a.barb1.x2);
        EXPECT_EQ(a.across.y1, a.barb1.y2);
        EXPECT_EQ(a.across.x2, a.barb2.x1);
        EXPECT_EQ(a.across.y2, a.barb2.y1);
        EXPECT_EQ(a.barb2.x2, a.shaft.x2);
        EXPECT_EQ(a.barb2.y2, a.shaft.y2);
    }
}

// In every direction the head points along the shaft: the middle of its back edge lies
// L·cos 10° behind the tip on the shaft line, its barbs L·sin 10° either side, L = 125·speed.
TEST(VVector, HeadPointsAlongTheShaftInEveryQuadrant) {
    const double uv[][2] = {{1, 1},   {-1, 1},   {-1, -1},  {1, -1},    {2, -0.5},
                            {0.3, 0}, {-0.3, 0}, {0.01, 3}, {-2, 0.001}};
    for (const auto& [u, v] : uv) {
        SCOPED_TRACE(::testing::Message() << "u = " << u << ", v = " << v);
        const Arrow a      = arrow(plot({{7, 33, u, v}}), 0);
        const double speed = std::hypot(u, v), L = 125 * speed;
        const double dx = a.shaft.x2 - a.shaft.x1, dy = a.shaft.y2 - a.shaft.y1;
        EXPECT_NEAR(dx, 500 * u, 0.01);
        EXPECT_NEAR(dy, -500 * v, 0.01);
        const double ex = dx / std::hypot(dx, dy), ey = dy / std::hypot(dx, dy);
        const double mx    = 0.5 * (a.barb1.x2 + a.barb2.x1) - a.shaft.x2;
        const double my    = 0.5 * (a.barb1.y2 + a.barb2.y1) - a.shaft.y2;
        const double delta = 10 * M_PI / 180;
        EXPECT_NEAR(mx, -L * std::cos(delta) * ex, 0.01);
        EXPECT_NEAR(my, -L * std::cos(delta) * ey, 0.01);
        EXPECT_NEAR(std::hypot(a.barb1.x2 - a.barb2.x1, a.barb1.y2 - a.barb2.y1),
                    2 * L * std::sin(delta), 0.01);
    }
}

// col(⌊250·speed/vmax⌋): red at the fastest node, col(125) at half its speed, the index rounded
// down (62.7 gives 62), blue for the slowest.
TEST(VVector, ColourByRoundedDownSpeedIndex) {
    auto s = std::make_unique<State>();
    auto w = std::make_unique<View>();
    set_color(*w);
    const RecordingSurface g =
        plot({{3, 5, 2, 0}, {3, 6, 0, 1}, {3, 7, 0.5016, 0}, {3, 8, 0, -0.0001}});
    const int want[] = {250, 125, 62, 0};
    ASSERT_EQ(g.primitives.size(), 1 + kOutline + 16);
    for (std::size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const Arrow a = arrow(g, n);
        for (const Primitive& p : {a.shaft, a.barb1, a.across, a.barb2}) {
            ASSERT_TRUE(p.colour);
            EXPECT_EQ(*p.colour, colour_at(*w, want[n]));
        }
    }
}

// Arrows come in node order, i outer and j inner; the seam column's arrows fall on each other.
TEST(VVector, ArrowsInNodeOrder) {
    const RecordingSurface g = plot({{5, 3, 1, 0}, {4, 60, 0, 1}, {10, 1, 1, 1}, {10, 61, 1, 1}});
    ASSERT_EQ(g.primitives.size(), 1 + kOutline + 16);
    EXPECT_NEAR(arrow(g, 0).shaft.y2 - arrow(g, 0).shaft.y1, -500, 0.01); // (4, 60) first
    EXPECT_NEAR(arrow(g, 1).shaft.x2 - arrow(g, 1).shaft.x1, 500, 0.01);  // then (5, 3)
    EXPECT_NEAR(arrow(g, 2).shaft.x1, arrow(g, 3).shaft.x1, 1e-3);
    EXPECT_NEAR(arrow(g, 2).shaft.y1, arrow(g, 3).shaft.y1, 1e-3);
}

// Arrows are 500 twips per unit of velocity whatever the Scale.
TEST(VVector, ArrowLengthDoesNotFollowTheScale) {
    for (const char* scale : {"1", "4.5", "20", "-2", "0"}) {
        SCOPED_TRACE(scale);
        const Arrow a =
            arrow(plot({{12, 40, 0.6, -0.8}}, view_params_from({scale, "3500", "4000"})), 0);
        EXPECT_NEAR(a.shaft.x2 - a.shaft.x1, 300, 0.01);
        EXPECT_NEAR(a.shaft.y2 - a.shaft.y1, 400, 0.01);
    }
}

// A velocity that is not a number still draws within the colour table.
TEST(VVector, FieldNotANumberStaysInTheTable) {
    const double nan         = std::numeric_limits<double>::quiet_NaN();
    const double inf         = std::numeric_limits<double>::infinity();
    const RecordingSurface g = plot({{3, 5, nan, 0}, {3, 6, 1, inf}});
    EXPECT_EQ(g.primitives.size(), 1 + kOutline + 8);
}

} // namespace
} // namespace viruraz
