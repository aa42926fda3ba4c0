// Vorticity of linear flows, which the differences take exactly at every node, the wall and
// the outer ring included.
#include "analysis/forces.hpp"
#include "analysis/vorticity.hpp"
#include "common/flow_state.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <numbers>

namespace viruraz {
namespace {

// u = a + b·x + c·y, v = d + e·x + f·y: ω = e − c.
struct LinearFlowCase {
    const char* name;
    double a, b, c, d, e, f;
};
constexpr LinearFlowCase kLinearFlows[] = {
    {"uniform stream", 1, 0, 0, 0, 0, 0},
    {"rigid rotation", 0, 0, -0.7, 0, 0.7, 0},
    {"shear", 0, 0, 1, 0, 0, 0},
    {"strain and rotation", 0.2, 0.5, -2, 1, 3, -0.5},
};

TEST(Vorticity, OfLinearFlowsEverywhere) {
    auto s = testing::grid_state();
    auto w = std::make_unique<Node>();
    for (const auto& c : kLinearFlows) {
        SCOPED_TRACE(c.name);
        testing::lay_flow(*s, [&](double x, double y) {
            return testing::Flow{c.a + c.b * x + c.c * y, c.d + c.e * x + c.f * y, 0};
        });
        vorticity(*s, *w);
        for (int i = 1; i <= s->ny; ++i)
            for (int j = 1; j <= s->nx; ++j)
                ASSERT_NEAR((*w)(i, j), c.e - c.c, 1e-9) << "node " << i << ", " << j;
    }
}

// Next to a no-slip wall ω = ∂u_θ/∂r, so the wall vorticity over Re is the wall shear of the
// force calculation: here a layer u_θ = −a·sin θ·(r − 1/2), for which both are exact.
TEST(Vorticity, AtTheWallIsTheWallShearTimesRe) {
    auto s = testing::grid_state();
    auto w = std::make_unique<Node>();
    for (const double a : {1.0, -3.5}) {
        SCOPED_TRACE(a);
        testing::lay_flow(*s, [&](double x, double y) {
            const double r  = std::hypot(x, y);
            const double ut = -a * (y / r) * (r - 0.5);
            return testing::Flow{-ut * y / r, ut * x / r, 0};
        });
        vorticity(*s, *w);
        for (int j = 1; j <= s->nx; ++j) {
            const double q = (j - 1) * std::numbers::pi / 30;
            EXPECT_NEAR((*w)(1, j), -a * std::sin(q), 1e-9);
            EXPECT_NEAR((*w)(1, j) * s->rei, wall_shear(*s, j), 1e-9);
        }
    }
}

} // namespace
} // namespace viruraz
