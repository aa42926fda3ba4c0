// Probes: located in the cell that holds the point, exact at the nodes, refused off the grid.
#include "analysis/probe.hpp"
#include "common/flow_state.hpp"

#include <gtest/gtest.h>
#include <string>

namespace viruraz {
namespace {

using testing::Flow;
using testing::grid_state;
using testing::lay_flow;

// A field that differs at every node, so a probe reading the wrong node shows.
Flow node_field(double x, double y) {
    return {std::sin(3 * x) + y, x * y - 1, std::cos(x + 2 * y)};
}

TEST(Probe, AtANodeReturnsTheNodesValues) {
    auto s = grid_state();
    lay_flow(*s, node_field);
    struct NodeCase {
        int i, j;
    };
    for (const auto n :
         {NodeCase{1, 1}, {1, 31}, {2, 16}, {7, 45}, {20, 60}, {41, 1}, {41, 31}, {40, 59}}) {
        SCOPED_TRACE(std::to_string(n.i) + ", " + std::to_string(n.j));
        const auto pr = make_probe(*s, s->x(n.i, n.j), s->y(n.i, n.j));
        ASSERT_TRUE(pr) << pr.error();
        const ProbeValue pv = probe(*s, *pr);
        EXPECT_NEAR(pv.u, s->u(n.i, n.j), 1e-12);
        EXPECT_NEAR(pv.v, s->v(n.i, n.j), 1e-12);
        EXPECT_NEAR(pv.p, s->p(n.i, n.j), 1e-12);
    }
}

// A field linear in r is carried exactly between the rings, in any cell.
TEST(Probe, InterpolatesLinearlyBetweenRings) {
    auto s = grid_state();
    lay_flow(*s, [](double x, double y) {
        const double r = std::hypot(x, y);
        return Flow{2 * r - 1, 3 - r, 0.25 * r};
    });
    for (const auto& [x, y] :
         {std::pair{0.7, 0.1}, {-3.0, 2.0}, {5.5, -0.001}, {0.0, -9.0}, {1.0, 1e-9}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const double r = std::hypot(x, y);
        const auto pr  = make_probe(*s, x, y);
        ASSERT_TRUE(pr) << pr.error();
        const ProbeValue pv = probe(*s, *pr);
        EXPECT_NEAR(pv.u, 2 * r - 1, 1e-12);
        EXPECT_NEAR(pv.v, 3 - r, 1e-12);
        EXPECT_NEAR(pv.p, 0.25 * r, 1e-12);
    }
}

TEST(Probe, NamedAfterThePointAsWritten) {
    auto s = grid_state();
    EXPECT_EQ(make_probe(*s, "2.5, -0.5")->name, "x2.5_y-0.5");
    EXPECT_EQ(make_probe(*s, " 3,0")->name, "x3_y0");
    EXPECT_EQ(make_probe(*s, "+2,\t-0.5e0 ")->name, "x+2_y-0.5e0");
}

// Every bad point is refused with a message that names it and says what is wrong.
struct RefusedCase {
    const char* text;
    const char* says;
};
constexpr RefusedCase kRefused[] = {
    {"11,0", "outside the grid"},
    {"0,-10.8", "outside the grid"},
    {"0.2,0.1", "inside the cylinder"},
    {"0,0", "inside the cylinder"},
    {"2", "two numbers"},
    {"1,2,3", "two numbers"},
    {"a,1", "finite numbers"},
    {"1,", "finite numbers"},
    {"nan,1", "finite numbers"},
    {"1e999,0", "finite numbers"},
    {"2,1x", "finite numbers"},
    {"+-2,0", "finite numbers"},
    {"2,1 5", "finite numbers"},
};

TEST(Probe, RefusesPointsOffTheGridAndMalformedText) {
    auto s = grid_state();
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.text);
        const auto pr = make_probe(*s, c.text);
        ASSERT_FALSE(pr) << "accepted";
        EXPECT_NE(pr.error().find(c.says), std::string::npos) << pr.error();
        EXPECT_NE(pr.error().find("probe"), std::string::npos) << pr.error();
    }
}

} // namespace
} // namespace viruraz
