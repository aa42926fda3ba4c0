// The growth-rate fit on lift histories whose envelope follows Landau's equation exactly,
// dA/dt = σ·A − ℓ·A³, solved: A(t) = A_s / sqrt(1 + (A_s²/A₀² − 1)·e^(−2σt)) with A_s² = σ/ℓ
// above the threshold, and A(t) = A₀·e^(σt)/sqrt(1 + ℓA₀²(e^(2σt) − 1)/σ) in general, laid over
// with a mean lift and with the ten-step wiggle the pressure solve leaves in the forces.
#include "analysis/growth.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace viruraz {
namespace {

constexpr double kDt = 0.01;

struct LandauCase {
    const char* name;
    double sigma, ell, a0; // the envelope's equation and its start
    double st;             // frequency of the oscillation
    double mean;           // mean lift (a turning cylinder's)
    double t_end;
    bool saturates;
};

// Growth to saturation, growth cut short, decay below the threshold, with and without a mean.
constexpr LandauCase kCases[] = {
    {"GrowsAndSaturates", 0.05, 0.05 / (0.3 * 0.3), 1e-3, 0.12, 0, 300, true},
    {"GrowsWithMeanLift", 0.08, 0.08 / (0.5 * 0.5), 1e-2, 0.16, 0.7, 200, true},
    {"StillGrowing", 0.02, 0.02 / (0.2 * 0.2), 1e-3, 0.12, 0, 150, false},
    {"Decays", -0.03, 0.1, 0.05, 0.11, 0, 150, false},
    {"BarelyGrows", 0.001, 0.001 / (0.1 * 0.1), 0.01, 0.12, 0, 300, false},
};

double envelope(const LandauCase& c, double t) {
    const double e = std::exp(c.sigma * t);
    return c.a0 * e / std::sqrt(1 + c.ell * c.a0 * c.a0 * (e * e - 1) / c.sigma);
}

TEST(LiftGrowth, LandauSignalGivesItsRateAndFrequency) {
    for (const LandauCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<double> t, cl;
        for (int k = 1; k * kDt <= c.t_end; ++k) {
            const double tk = k * kDt;
            t.push_back(tk);
            cl.push_back(c.mean + envelope(c, tk) * std::sin(2 * std::numbers::pi * c.st * tk)
                         + 1e-3 * std::cos(2 * std::numbers::pi * k / 10.0));
        }
        const auto g = lift_growth(t, cl);
        ASSERT_TRUE(g.has_value());
        EXPECT_NEAR(g->sigma, c.sigma, 0.03 * std::fabs(c.sigma));
        EXPECT_NEAR(g->st, c.st, 0.005 * c.st);
        EXPECT_EQ(g->saturated, c.saturates);
        const double a = envelope(c, g->amplitude_t);
        EXPECT_NEAR(g->amplitude, a, 0.02 * a);
        EXPECT_GT(g->amplitude_t, c.t_end - 1 / c.st); // the last half cycle of the history
        EXPECT_GE(g->points, 4);
    }
}

TEST(LiftGrowth, SteadyOrShortLiftHasNone) {
    const std::vector<double> t = {0.01, 0.02, 0.03}, cl = {0.1, 0.2, 0.1};
    EXPECT_FALSE(lift_growth(t, cl).has_value());
    std::vector<double> tt, steady;
    for (int k = 1; k <= 5000; ++k) {
        tt.push_back(k * kDt);
        steady.push_back(0.3 + 1e-3 * std::cos(2 * std::numbers::pi * k / 10.0));
    }
    EXPECT_FALSE(lift_growth(tt, steady).has_value());
}

} // namespace
} // namespace viruraz
