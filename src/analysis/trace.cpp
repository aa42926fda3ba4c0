// Thinning a force history for charts: raw points merged in pairs keep their extremes, smoothed
// points their later sample; the chart's ranges are followed step by step.
#include "analysis/trace.hpp"

#include <algorithm>
#include <cmath>

namespace viruraz {

namespace {

// Widens a range by a finite value, as a chart's scaling loop does.
void widen(std::optional<ValueRange>& r, double x) {
    if (!std::isfinite(x))
        return;
    r = r ? ValueRange{std::min(r->lo, x), std::max(r->hi, x)} : ValueRange{x, x};
}

// The bucket of the steps of a and of b, the earlier point kept where two are equal.
ChartBucket merged(const ChartBucket& a, const ChartBucket& b) {
    ChartBucket m = a;
    if (b.lo && (!m.lo || b.lo->value < m.lo->value))
        m.lo = b.lo;
    if (b.hi && (!m.hi || b.hi->value > m.hi->value))
        m.hi = b.hi;
    return m;
}

} // namespace

ForceTrace::ForceTrace()
    : cd_(SheddingOptions{}.smooth_width), cl_(SheddingOptions{}.smooth_width),
      t_ring_(std::size_t(SheddingOptions{}.smooth_width)) {}

void ForceTrace::add(double t, double cd, double cl) {
    if (steps_ == 0)
        t_first_ = t_second_ = t;
    else if (steps_ == 1)
        t_second_ = t;
    t_last_                            = t;
    t_ring_[steps_++ % t_ring_.size()] = t;
    const double t_smoothed            = t_ring_[steps_ % t_ring_.size()]; // w − 1 steps back

    if (steps_ == 1 || in_bucket_ == per_raw_) { // a new raw point
        if (cd_.series.raw.size() == kMaxPoints) {
            for (Coefficient* c : {&cd_, &cl_}) {
                auto& raw = c->series.raw;
                for (std::size_t k = 0; k < kMaxPoints / 2; ++k)
                    raw[k] = merged(raw[2 * k], raw[2 * k + 1]);
                raw.resize(kMaxPoints / 2);
            }
            per_raw_ *= 2;
        }
        cd_.series.raw.emplace_back();
        cl_.series.raw.emplace_back();
        in_bucket_ = 0;
    }
    ++in_bucket_;

    const auto g_cd = add_to(cd_, t, cd, t_smoothed);
    const auto g_cl = add_to(cl_, t, cl, t_smoothed);
    if (!g_cd || !g_cl)
        return;
    // Smoothed samples are kept one in per_smoothed_, the last of each group; a full list
    // keeps every second point and the rate halves.
    const std::size_t k = smoothed_++;
    if ((k + 1) % per_smoothed_ == 0 && cd_.series.smoothed.size() == kMaxPoints) {
        for (Coefficient* c : {&cd_, &cl_}) {
            auto& g = c->series.smoothed;
            for (std::size_t m = 0; m < kMaxPoints / 2; ++m)
                g[m] = g[2 * m + 1];
            g.resize(kMaxPoints / 2);
        }
        per_smoothed_ *= 2;
    }
    if ((k + 1) % per_smoothed_ == 0) {
        cd_.series.smoothed.push_back({t_smoothed, *g_cd});
        cl_.series.smoothed.push_back({t_smoothed, *g_cl});
    }
}

std::optional<double> ForceTrace::add_to(Coefficient& c, double t, double value,
                                         double t_smoothed) {
    ChartBucket& b = c.series.raw.back();
    if (std::isfinite(value)) {
        if (!b.lo || value < b.lo->value)
            b.lo = ChartPoint{t, value};
        if (!b.hi || value > b.hi->value)
            b.hi = ChartPoint{t, value};
    }
    widen(c.series.raw_range, value);
    const auto g = c.smoother.push(value);
    if (g && t_smoothed >= t_first_ + kScaleFrom)
        widen(c.series.range, *g);
    return g;
}

} // namespace viruraz
