// Shedding analysis on force histories with known periods, laid over with the ten-step
// oscillation that the pressure solve leaves in the forces.
#include "analysis/shedding.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <span>
#include <vector>

namespace viruraz {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDt = 0.01;

struct History {
    std::vector<double> t, cl, cd;
};

// n steps of Cl = A(t)·sin(2πt/T(t)) and Cd = cd0 + a_d·cos(4πt/T), each with an oscillation
// of `wiggle_steps` steps and amplitude `wiggle` laid over it.
template <class Amp, class Phase>
History history(int n, Amp amp, Phase phase, double cd0, double cd_amp, double wiggle,
                double wiggle_steps) {
    History h;
    for (int k = 1; k <= n; ++k) {
        const double t = k * kDt;
        const double w = wiggle * std::sin(2 * kPi * k / wiggle_steps + 0.3);
        h.t.push_back(t);
        h.cl.push_back(amp(t) * std::sin(phase(t)) + w);
        h.cd.push_back(cd0 + cd_amp * std::cos(2 * phase(t)) + 0.9 * w);
    }
    return h;
}

// A steady sine of period T with a ten-step oscillation of a tenth of its amplitude: St = 1/T,
// whatever the exact period of the oscillation.
TEST(Shedding, StrouhalNumberOfASineUnderTheShortOscillation) {
    for (const double wiggle_steps : {10.0, 9.0, 11.5}) {
        for (const double T : {6.0, 5.2}) {
            SCOPED_TRACE(::testing::Message() << "T " << T << ", wiggle " << wiggle_steps);
            const History h = history(
                30000, [](double) { return 0.33; }, [&](double t) { return 2 * kPi * t / T; }, 1.33,
                0.01, 0.033, wiggle_steps);
            const Shedding r = analyse_shedding(h.t, h.cl, h.cd);
            ASSERT_TRUE(r.periodic) << r.why;
            EXPECT_NEAR(r.st, 1 / T, 1e-4 / T);
            EXPECT_GE(r.cycles, int(300 / T) - 3);
            EXPECT_LT(r.st_spread, 1e-3 / T);
            EXPECT_NEAR(r.cl_ampl, 0.33, 0.003);
            EXPECT_NEAR(r.cl_mean, 0, 0.002);
            EXPECT_NEAR(r.cd_mean, 1.33, 0.001);
            EXPECT_NEAR(r.cd_ampl, 0.01, 0.001);
            EXPECT_TRUE(r.onset_t);
        }
    }
}

// The filter's gain, by which the smoothed amplitudes are restored, is the one it applies.
TEST(Shedding, SmoothingGainOfASinusoid) {
    for (const double P : {600.0, 300.0, 80.0, 10.0}) {
        SCOPED_TRACE(P);
        std::vector<double> f;
        for (int k = 0; k < 3000; ++k)
            f.push_back(std::sin(2 * kPi * k / P));
        const auto g = smooth(f, 21);
        ASSERT_EQ(g.size(), f.size() - 40);
        for (std::size_t k = 0; k < g.size(); k += 37)
            EXPECT_NEAR(g[k], smooth_gain(21, P) * f[k + 20], 1e-12);
    }
}

// The filter applied one sample at a time gives smooth()'s samples bit for bit, including the
// lengths where it only just fits and a NaN that spoils the samples whose windows hold it.
TEST(Shedding, StreamedSmoothingIsTheWholeHistorysToTheBit) {
    for (const int w : {1, 3, 21}) {
        for (const std::size_t n : {std::size_t(0), std::size_t(w - 1), std::size_t(2 * w - 2),
                                    std::size_t(2 * w - 1), std::size_t(500)}) {
            SCOPED_TRACE(::testing::Message() << "w " << w << ", n " << n);
            std::vector<double> f;
            for (std::size_t k = 0; k < n; ++k)
                f.push_back(std::sin(0.37 * double(k)) / 3 + 1e-3 * double(k % 7));
            if (n == 500)
                f[250] = NAN;
            StreamSmoother s(w);
            std::vector<double> g;
            for (const double x : f)
                if (const auto y = s.push(x))
                    g.push_back(*y);
            const auto whole = smooth(f, w);
            ASSERT_EQ(g.size(), whole.size());
            for (std::size_t k = 0; k < g.size(); ++k)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(g[k]),
                          std::bit_cast<std::uint64_t>(whole[k]))
                    << "sample " << k;
        }
    }
}

// Read from a track of the whole run and the trailing stretch of its history, the onset is the
// whole history's to the bit (it lies long before the stretch) and the Strouhal number and
// amplitudes agree with the whole history's to the accuracy of their cycles.
TEST(Shedding, TrackAndTrailingStretchGiveTheWholeHistorysFigures) {
    const History h = history(
        60000, [](double t) { return 0.3 / (1 + std::exp(-0.15 * (t - 60))); },
        [](double t) { return 2 * kPi * t / 6; }, 1.33, 0.01, 0.03, 10);
    const Shedding whole = analyse_shedding(h.t, h.cl, h.cd);
    ASSERT_TRUE(whole.periodic) << whole.why;

    SheddingTrack track;
    for (std::size_t k = 0; k < h.t.size(); ++k)
        track.add(h.t[k], h.cl[k]);
    const auto last = [](const std::vector<double>& v) {
        return std::span<const double>(v).subspan(v.size() - 20000);
    };
    const Shedding tail = analyse_shedding(track, last(h.t), last(h.cl), last(h.cd));
    ASSERT_TRUE(tail.periodic) << tail.why;
    EXPECT_EQ(tail.onset_t, whole.onset_t);
    EXPECT_LT(*tail.onset_t, 100); // 40 000 steps before the stretch
    EXPECT_GT(tail.t_from, h.t[40000]);
    EXPECT_EQ(tail.t_to, whole.t_to);
    EXPECT_LT(tail.cycles, whole.cycles);
    EXPECT_NEAR(tail.st, whole.st, 1e-6);
    EXPECT_NEAR(tail.cl_ampl, whole.cl_ampl, 1e-3); // the whole history holds more of the growth
    EXPECT_NEAR(tail.cd_mean, whole.cd_mean, 1e-5);
}

// Not periodic: a growing sine, a drifting period, too few cycles and a lift that never
// leaves zero all give "not periodic yet" and no Strouhal number.
TEST(Shedding, NotPeriodicYet) {
    struct Case {
        const char* name;
        History h;
    };
    const Case cases[] = {
        {"growing", history(
                        30000, [](double t) { return 0.05 * std::exp(0.02 * t); },
                        [](double t) { return 2 * kPi * t / 6; }, 1.3, 0.01, 0.01, 10)},
        {"irregular", history(
                          30000, [](double) { return 0.3; },
                          [](double t) { return 2 * kPi * t / 6 + 0.8 * std::sin(t / 7); }, 1.3,
                          0.01, 0.03, 10)},
        {"three cycles", history(
                             1900, [](double) { return 0.3; },
                             [](double t) { return 2 * kPi * t / 6; }, 1.3, 0.01, 0.03, 10)},
        {"steady",
         history(
             20000, [](double) { return 0.0; }, [](double) { return 0.0; }, 1.5, 0, 0.03, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shedding r = analyse_shedding(c.h.t, c.h.cl, c.h.cd);
        EXPECT_FALSE(r.periodic);
        EXPECT_EQ(r.st, 0);
        EXPECT_EQ(r.why.rfind("not periodic yet", 0), 0u) << r.why;
    }
}

// The onset is read from the smoothed envelope: neither the impulsive start (|Cl| of order
// ten in the first steps) nor the short oscillation moves it. A lift that grows as
// 0.3/(1 + e^{−σ(t − t₀)}) passes 0.05 at t₀ − ln(5)/σ.
TEST(Shedding, OnsetFromTheSmoothedEnvelope) {
    const double sigma = 0.15, t0 = 120;
    History h = history(
        30000, [&](double t) { return 0.3 / (1 + std::exp(-sigma * (t - t0))); },
        [](double t) { return 2 * kPi * t / 6; }, 1.33, 0.01, 0.03, 10);
    for (int k = 0; k < 5; ++k)
        h.cl[std::size_t(k)] += 12.0 * std::pow(-0.6, k);
    const Shedding r = analyse_shedding(h.t, h.cl, h.cd);
    ASSERT_TRUE(r.onset_t);
    EXPECT_NEAR(*r.onset_t, t0 - std::log(5.0) / sigma, 3.0); // half a period
    EXPECT_TRUE(r.periodic) << r.why;
    EXPECT_NEAR(r.st, 1.0 / 6, 1e-4);
    EXPECT_GT(r.t_from, *r.onset_t);
}

} // namespace
} // namespace viruraz
