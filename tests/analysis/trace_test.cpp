// The force history thinned for charts: every step while the run is short, then points that
// keep the extremes of their steps, and ranges that are those of every step.
#include "analysis/trace.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace viruraz {
namespace {

constexpr std::size_t kMax = ForceTrace::kMaxPoints;

// Cd and Cl of step k: slow swings under a seven-step wiggle, a few steps not finite.
double cd_at(std::size_t k) {
    return k == 9000 ? NAN : 1.3 + 0.1 * std::sin(1e-3 * double(k)) + 0.02 * double(k % 7);
}
double cl_at(std::size_t k) {
    return k == 12 ? INFINITY : 0.3 * std::sin(2e-3 * double(k)) - 0.01 * double(k % 7);
}
double t_at(std::size_t k) { return 0.01 * double(k + 1); }

TEST(ForceTrace, PointsKeepTheExtremesOfTheirStepsAndRangesThoseOfEveryStep) {
    for (const std::size_t n : {std::size_t(1), std::size_t(30), kMax, kMax + 1, 3 * kMax + 5}) {
        SCOPED_TRACE(n);
        ForceTrace trace;
        std::vector<double> t, cd, cl;
        for (std::size_t k = 0; k < n; ++k) {
            t.push_back(t_at(k));
            cd.push_back(cd_at(k));
            cl.push_back(cl_at(k));
            trace.add(t.back(), cd.back(), cl.back());
        }
        EXPECT_EQ(trace.steps(), n);
        EXPECT_EQ(trace.t_first(), t.front());
        EXPECT_EQ(trace.t_second(), t[std::min<std::size_t>(1, n - 1)]);
        EXPECT_EQ(trace.t_last(), t.back());
        const std::size_t per = trace.steps_per_point();
        EXPECT_EQ(per, n <= kMax ? 1u : n <= 2 * kMax ? 2u : 4u);

        const auto check = [&](const ChartSeries& f, const std::vector<double>& v) {
            ASSERT_EQ(f.raw.size(), (n + per - 1) / per);
            for (std::size_t b = 0; b < f.raw.size(); ++b) {
                std::optional<ChartPoint> lo, hi;
                for (std::size_t k = b * per; k < std::min(n, (b + 1) * per); ++k) {
                    if (!std::isfinite(v[k]))
                        continue;
                    if (!lo || v[k] < lo->value)
                        lo = ChartPoint{t[k], v[k]};
                    if (!hi || v[k] > hi->value)
                        hi = ChartPoint{t[k], v[k]};
                }
                ASSERT_EQ(f.raw[b].lo.has_value(), lo.has_value()) << "point " << b;
                if (lo) {
                    EXPECT_EQ(f.raw[b].lo->t, lo->t);
                    EXPECT_EQ(f.raw[b].lo->value, lo->value);
                    EXPECT_EQ(f.raw[b].hi->t, hi->t);
                    EXPECT_EQ(f.raw[b].hi->value, hi->value);
                }
            }
            // Smoothed points: smooth()'s samples, the last of each group, at their times.
            const auto g = smooth(v, 21);
            EXPECT_LE(f.smoothed.size(), kMax);
            if (!g.empty()) {
                const std::size_t every = g.size() / f.smoothed.size();
                for (std::size_t m = 0; m < f.smoothed.size(); ++m) {
                    const std::size_t k = (m + 1) * every - 1;
                    EXPECT_EQ(f.smoothed[m].t, t[k + 20]);
                    if (std::isfinite(g[k])) {
                        EXPECT_EQ(f.smoothed[m].value, g[k]);
                    }
                }
            }
            std::optional<ValueRange> range, raw_range;
            for (std::size_t k = 0; k < g.size(); ++k)
                if (std::isfinite(g[k]) && t[k + 20] >= t.front() + 2)
                    range = range ? ValueRange{std::min(range->lo, g[k]), std::max(range->hi, g[k])}
                                  : ValueRange{g[k], g[k]};
            for (const double x : v)
                if (std::isfinite(x))
                    raw_range = raw_range ? ValueRange{std::min(raw_range->lo, x),
                                                       std::max(raw_range->hi, x)}
                                          : ValueRange{x, x};
            ASSERT_EQ(f.range.has_value(), range.has_value());
            if (range) {
                EXPECT_EQ(f.range->lo, range->lo);
                EXPECT_EQ(f.range->hi, range->hi);
            }
            ASSERT_EQ(f.raw_range.has_value(), raw_range.has_value());
            EXPECT_EQ(f.raw_range->lo, raw_range->lo);
            EXPECT_EQ(f.raw_range->hi, raw_range->hi);
        };
        {
            SCOPED_TRACE("cd");
            check(trace.cd(), cd);
        }
        {
            SCOPED_TRACE("cl");
            check(trace.cl(), cl);
        }
    }
}

} // namespace
} // namespace viruraz
