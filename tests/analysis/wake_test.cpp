// The recirculation length from the velocity on the downstream axis.
#include "analysis/wake.hpp"
#include "common/flow_state.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace viruraz {
namespace {

struct WakeCase {
    const char* name;
    std::vector<double> u; // on the radii kRadii
    double length;         // expected L/D; < 0: the bubble leaves the grid
};
const std::vector<double> kRadii = {0.5, 0.6, 0.8, 1.2, 2.0, 4.0};
const WakeCase kWakeCases[]      = {
         {"closed bubble", {0, -0.1, -0.2, 0.2, 0.5, 0.9}, 0.5},
         {"flicker at the wall", {0, 1e-7, -0.2, -0.1, 0.1, 0.9}, 1.1},
         {"attached", {0, 0.01, 0.1, 0.3, 0.6, 0.9}, 0},
         {"beyond the grid", {0, -0.1, -0.2, -0.2, -0.1, -0.05}, -1},
};

TEST(RecirculationLength, WhereTheAxisVelocityTurnsPositive) {
    for (const auto& c : kWakeCases) {
        SCOPED_TRACE(c.name);
        const auto L = recirculation_length(kRadii, c.u);
        if (c.length < 0)
            EXPECT_FALSE(L);
        else
            EXPECT_NEAR(L.value(), c.length, 1e-12);
    }
}

// A wake laid over the grid, u = r − 1/2 − L on the downstream axis, read back.
TEST(RecirculationLength, OfAConstructedWakeOnTheGrid) {
    auto s = testing::grid_state();
    for (const double L : {0.93, 2.2, 5.0}) {
        SCOPED_TRACE(L);
        testing::lay_flow(*s, [&](double x, double y) {
            return testing::Flow{std::hypot(x, y) - 0.5 - L, 0, 0};
        });
        s->u(1, 1) = 0; // no slip
        EXPECT_NEAR(recirculation_length(axis_radii(*s), axis_velocity(*s)).value(), L, 1e-12);
    }
}

} // namespace
} // namespace viruraz
