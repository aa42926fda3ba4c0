// The force history of a whole run thinned for charts, in a fixed amount of memory. While the
// run has at most kMaxPoints steps every step is a point; after that neighbouring points are
// merged in pairs whenever the list fills, a raw point keeping the lowest and the highest value
// of its steps (so the ten-step oscillation still shows as a band) and a smoothed point the
// later of its two samples. The ranges a chart is scaled by are kept over every step.
#pragma once

#include "analysis/shedding.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace viruraz {

struct ChartPoint {
    double t = 0, value = 0;
};
template <class A> void archive(A& a, ChartPoint& p) { a(p.t, p.value); }

// The lowest and the highest finite value of the steps of one raw point (one and the same
// point when it holds one step); nothing when none of its steps was finite.
struct ChartBucket {
    std::optional<ChartPoint> lo, hi;
};
template <class A> void archive(A& a, ChartBucket& b) { a(b.lo, b.hi); }

struct ValueRange {
    double lo = 0, hi = 0;
};
template <class A> void archive(A& a, ValueRange& r) { a(r.lo, r.hi); }

struct ChartSeries {
    std::vector<ChartBucket> raw;     // one bucket per steps_per_point() steps
    std::vector<ChartPoint> smoothed; // smooth()'s samples at the times they stand for
    // The finite smoothed samples that stand for kScaleFrom time units after the first step
    // or later span `range`; the finite raw values of every step span `raw_range`.
    std::optional<ValueRange> range, raw_range;
};
template <class A> void archive(A& a, ChartSeries& s) {
    a(s.raw, s.smoothed, s.range, s.raw_range);
}

class ForceTrace {
public:
    static constexpr std::size_t kMaxPoints = 8192; // per list; even
    static constexpr double kScaleFrom      = 2;    // time units of the impulsive start

    ForceTrace();
    void add(double t, double cd, double cl); // the next step

    std::size_t steps() const { return steps_; }
    std::size_t steps_per_point() const { return per_raw_; }
    double t_first() const { return t_first_; }
    double t_second() const { return t_second_; } // t of the second step (the first's when one)
    double t_last() const { return t_last_; }
    const ChartSeries& cd() const { return cd_.series; }
    const ChartSeries& cl() const { return cl_.series; }

    // The whole trace, for checkpoints (state/archive.hpp).
    template <class A> void archive(A& a) {
        a(cd_, cl_, t_ring_, steps_, per_raw_, in_bucket_, smoothed_, per_smoothed_, t_first_,
          t_second_, t_last_);
    }

private:
    struct Coefficient {
        ChartSeries series;
        StreamSmoother smoother;
        explicit Coefficient(int w) : smoother(w) {}
        template <class A> void archive(A& a) { a(series, smoother); }
    };
    // Adds a step's value to the last raw point and the ranges; its smoothed sample, if any.
    std::optional<double> add_to(Coefficient& c, double t, double value, double t_smoothed);

    Coefficient cd_, cl_;
    std::vector<double> t_ring_; // times of the last w steps: a smoothed sample stands for
                                 // the oldest
    std::size_t steps_ = 0, per_raw_ = 1, in_bucket_ = 0;
    std::size_t smoothed_ = 0, per_smoothed_ = 1; // smoothed samples, and per kept point
    double t_first_ = 0, t_second_ = 0, t_last_ = 0;
};

} // namespace viruraz
