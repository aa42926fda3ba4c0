// The wall distribution: the pressure coefficient against its upstream reference, and the
// separation angles read from the sign of the wall shear.
#include "analysis/forces.hpp"
#include "common/flow_state.hpp"
#include "grid/grid.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace viruraz {
namespace {

using testing::Flow;
using testing::grid_state;
using testing::lay_flow;

TEST(WallProfile, ReferenceIsTheOuterNodeFarthestUpstream) {
    for (const int nx : {61, 60, 31}) {
        SCOPED_TRACE(nx);
        Params prm;
        prm.nx      = nx;
        auto s      = grid_state(prm);
        const int j = reference_ray(*s);
        // No other outer node lies further upstream.
        for (int k = 1; k < nx; ++k)
            EXPECT_LE(s->x(s->ny, j), s->x(s->ny, k) + 1e-12);
    }
}

// Potential flow past the cylinder, its pressure 1/2·(1 − |u|²): Cp = 1 − 4·sin²θ + c, the
// constant c = −2·p_ref fixed by the pressure at the upstream outer node.
TEST(WallProfile, PressureCoefficientOfPotentialFlow) {
    auto s = grid_state();
    lay_flow(*s, [](double x, double y) { return testing::potential_flow(x, y, 0); });
    const WallProfile w = wall_profile(*s);
    ASSERT_EQ(w.cp.size(), 60u);
    const double pref = reference_pressure(*s);
    // 1 − (1 − R²/r²)² on the axis upstream, r the outer radius
    const double r = ring_radius(s->ny, 1.155);
    EXPECT_NEAR(pref, 0.5 * (1 - std::pow(1 - 0.25 / (r * r), 2)), 1e-14);
    for (std::size_t n = 0; n < w.cp.size(); ++n) {
        const double q = w.angle_deg[n] * std::numbers::pi / 180;
        EXPECT_NEAR(w.angle_deg[n], 6.0 * double(n), 1e-12);
        EXPECT_NEAR(w.cp[n], 1 - 4 * std::sin(q) * std::sin(q) - 2 * pref, 1e-12);
    }
}

// Wall shear profiles built to separate at known angles: attached flow runs clockwise above
// (τ < 0) and counter-clockwise below (τ > 0); the reversed flow behind separation has the
// other sign. The angles are measured from the rear stagnation point on each half.
struct SeparationCase {
    const char* name;
    double upper, lower; // separation angle on each half, degrees; < 0: attached
};
constexpr SeparationCase kSeparationCases[] = {
    {"symmetric", 53.7, 53.7},
    {"asymmetric", 61.0, 40.5},
    {"attached", -1, -1},
    {"upper only", 44.0, -1},
};

TEST(Separation, FoundWhereTheWallShearTurns) {
    std::vector<double> angle;
    for (int n = 0; n < 60; ++n)
        angle.push_back(6.0 * n);
    for (const auto& c : kSeparationCases) {
        SCOPED_TRACE(c.name);
        std::vector<double> tau;
        for (const double q : angle) {
            if (q <= 180) // upper: τ = (q − θs)/100, attached fully when θs < 0
                tau.push_back(c.upper < 0 ? -0.01 - q / 1000 : (c.upper - q) / 100);
            else // lower: mirrored, measured from 360°
                tau.push_back(c.lower < 0 ? 0.01 + (360 - q) / 1000 : ((360 - q) - c.lower) / 100);
        }
        const Separation sep = separation(angle, tau);
        if (c.upper < 0)
            EXPECT_FALSE(sep.upper);
        else
            EXPECT_NEAR(sep.upper.value(), c.upper, 1e-9);
        if (c.lower < 0)
            EXPECT_FALSE(sep.lower);
        else
            EXPECT_NEAR(sep.lower.value(), c.lower, 1e-9);
    }
}

// Shear that flickers about zero at the stagnation points does not count as separation:
// the flow must first be attached, and the stagnation rays belong to neither half.
TEST(Separation, StagnationPointsDoNotSeparate) {
    std::vector<double> angle, tau;
    for (int n = 0; n < 60; ++n) {
        const double q = 6.0 * n;
        angle.push_back(q);
        tau.push_back(-std::sin(q * std::numbers::pi / 180) * 0.1);
    }
    tau[0]               = 1e-9; // rear stagnation, the wrong sign for either half
    tau[30]              = -1e-9;
    tau[29]              = 1e-12; // next to the front stagnation point, before the flow is attached
    const Separation sep = separation(angle, tau);
    EXPECT_FALSE(sep.upper);
    EXPECT_FALSE(sep.lower);
}

} // namespace
} // namespace viruraz
