// The O-grid: ring radii, the seam, the geometric spacing, and what stays untouched.
#include "common/default_state.hpp"
#include "grid/grid.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace viruraz {
namespace {

using testing::make_state;

TEST(Grid, DefaultRadiiAndNodes) {
    auto s = make_state();
    EXPECT_EQ(s->x(1, 1), 0.5);
    EXPECT_EQ(s->y(1, 1), 0.0);
    EXPECT_NEAR(ring_radius(2, 1.155), 0.505, 1e-15);
    EXPECT_NEAR(ring_radius(3, 1.155), 0.510775, 1e-15);
    EXPECT_EQ(s->x(41, 1), 10.74595639739108);
    EXPECT_EQ(s->y(41, 1), 0.0);
    EXPECT_NEAR(s->x(2, 16), 0.0, 1e-15);
    EXPECT_NEAR(s->y(2, 16), 0.505, 1e-15);
    EXPECT_NEAR(s->x(1, 31), -0.5, 1e-15);
    EXPECT_NEAR(s->y(1, 31), 0.0, 1e-15);
    EXPECT_NEAR(ring_radius(41, 1.155) - ring_radius(40, 1.155), 1.3793, 5e-5);
}

struct GrowthCase {
    int nx, ny;
    double gr;
};

constexpr GrowthCase kGrowthCases[] = {
    {61, 41, 1.155}, {121, 81, 1.0627}, {17, 30, 0.9}, {4, 4, 1.0}, {299, 500, 1.01}};

TEST(Grid, SpacingGrowsByTheRatioAndRingsAreCircles) {
    for (const auto& c : kGrowthCases) {
        SCOPED_TRACE(c.gr);
        Params prm;
        prm.nx = c.nx;
        prm.ny = c.ny;
        prm.gr = c.gr;
        auto s = make_state(prm);
        for (int i = 1; i <= c.ny; ++i) {
            const double r = ring_radius(i, c.gr);
            for (int j = 1; j <= c.nx; ++j)
                EXPECT_NEAR(std::hypot(s->x(i, j), s->y(i, j)), r, 1e-13 * r);
            // Node nx is node 1 again, to rounding.
            EXPECT_NEAR(s->x(i, c.nx), s->x(i, 1), 1e-14 * r);
            EXPECT_NEAR(s->y(i, c.nx), s->y(i, 1), 1e-14 * r);
        }
        for (int i = 2; i < c.ny; ++i) {
            const double ratio = (ring_radius(i + 1, c.gr) - ring_radius(i, c.gr))
                                 / (ring_radius(i, c.gr) - ring_radius(i - 1, c.gr));
            EXPECT_NEAR(ratio, c.gr, 1e-9);
            EXPECT_GT(ring_radius(i + 1, c.gr), ring_radius(i, c.gr));
        }
    }
}

TEST(Grid, RatioOneIsTheUniformLimit) {
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(ring_radius(i, 1.0), 0.5 + 0.005 * (i - 1));
    EXPECT_NEAR(ring_radius(10, 1.0 + 1e-9), ring_radius(10, 1.0), 1e-9);
}

TEST(Grid, ShrinkingSpacingCrowdsTowardsItsLimit) {
    const double gr = 0.9, limit = 0.5 + 0.005 / (1 - gr);
    EXPECT_LT(ring_radius(300, gr), limit);
    EXPECT_NEAR(ring_radius(300, gr), limit, 1e-12);
}

TEST(Grid, WritesNoGhostNode) {
    auto s = make_state();
    for (int j = 0; j <= 63; ++j) {
        EXPECT_EQ(s->x(0, j), 0);
        EXPECT_EQ(s->x(42, j), 0);
    }
    for (int i = 0; i <= 42; ++i) {
        EXPECT_EQ(s->y(i, 0), 0);
        EXPECT_EQ(s->y(i, 62), 0);
    }
}

} // namespace
} // namespace viruraz
