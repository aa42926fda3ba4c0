// Force coefficients on flows whose forces are known exactly.
#include "analysis/forces.hpp"
#include "common/flow_state.hpp"

#include <gtest/gtest.h>
#include <numbers>

namespace viruraz {
namespace {

using testing::Flow;
using testing::grid_state;
using testing::lay_flow;

constexpr double kPi = std::numbers::pi;

// Pressure fields linear in x and y, fluid at rest: the pressure force is −∮ p·n ds, which for
// p = a + b·x + c·y on the circle of radius 1/2 is (−b, −c)·π/4, so Cd = −b·π/2, Cl = −c·π/2.
struct PressureCase {
    const char* name;
    double a, b, c;
    double cd, cl;
};
constexpr PressureCase kPressureCases[] = {
    {"uniform", 3.7, 0, 0, 0, 0},
    {"p = -x", 0, -1, 0, kPi / 2, 0},
    {"p = -y", 0, 0, -1, 0, kPi / 2},
    {"p = 2 + 0.3x - 0.5y", 2, 0.3, -0.5, -0.3 * kPi / 2, 0.5 * kPi / 2},
};

TEST(Forces, LinearPressureOnTheWall) {
    auto s = grid_state();
    for (const auto& c : kPressureCases) {
        SCOPED_TRACE(c.name);
        lay_flow(*s, [&](double x, double y) { return Flow{0, 0, c.a + c.b * x + c.c * y}; });
        const Forces f = forces(*s);
        EXPECT_NEAR(f.cd_pressure, c.cd, 1e-13);
        EXPECT_NEAR(f.cl_pressure, c.cl, 1e-13);
        // Fluid at rest: no friction at all.
        EXPECT_EQ(f.cd_friction, 0);
        EXPECT_EQ(f.cl_friction, 0);
        EXPECT_EQ(f.cd, f.cd_pressure);
        EXPECT_EQ(f.cl, f.cl_pressure);
    }
}

// Potential flow with circulation Γ: no drag from the pressure (d'Alembert) and the
// Kutta–Joukowski lift L = −ρUΓ, Cl = −2Γ; its wall shear has no net lift either.
TEST(Forces, PotentialFlowWithCirculationLiftsByKuttaJoukowski) {
    auto s = grid_state();
    for (const double gamma : {0.0, 0.5, -1.2, 3.0}) {
        SCOPED_TRACE(gamma);
        lay_flow(*s, [&](double x, double y) { return testing::potential_flow(x, y, gamma); });
        const Forces f = forces(*s);
        EXPECT_NEAR(f.cd_pressure, 0, 1e-12);
        EXPECT_NEAR(f.cl_pressure, -2 * gamma, 1e-12);
        EXPECT_NEAR(f.cl, -2 * gamma, 1e-12);
    }
}

// A boundary layer u_θ = −sin θ·(a·d + b·d²), d = r − 1/2, whose shear the one-sided
// difference takes exactly: τ_w = −a·sin θ/Re, so Cd = 2·∮ a·sin²θ/Re·R dθ = π·a/Re.
TEST(Forces, WallShearOfAQuadraticLayerGivesItsFrictionDrag) {
    for (const double re : {20.0, 100.0}) {
        Params prm;
        prm.re = re;
        auto s = grid_state(prm);
        for (const auto& [a, b] : {std::pair{1.0, 0.0}, {2.5, -40.0}}) {
            SCOPED_TRACE(a);
            lay_flow(*s, [&](double x, double y) {
                const double r  = std::hypot(x, y);
                const double d  = r - 0.5;
                const double ut = -(y / r) * (a * d + b * d * d);
                return Flow{-ut * y / r, ut * x / r, 0};
            });
            const Forces f = forces(*s);
            EXPECT_NEAR(f.cd_friction, kPi * a / re, 1e-9);
            EXPECT_NEAR(f.cl_friction, 0, 1e-12);
            EXPECT_NEAR(f.cd_pressure, 0, 1e-15);
            for (const int j : {2, 16, 31, 46})
                EXPECT_NEAR(wall_shear(*s, j), -a * std::sin((j - 1) * kPi / 30) / re, 1e-9);
        }
    }
}

} // namespace
} // namespace viruraz
