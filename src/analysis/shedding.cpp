// Shedding from the smoothed lift: the envelope (|Cl| at the extrema) gives the onset, the
// upward crossings of the mean lift after it give whole cycles, and the trailing cycles that
// agree in period and amplitude give St = 1/T and the force statistics.
#include "analysis/shedding.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

namespace viruraz {

// Centred moving average of odd width w over the samples where it fits.
static std::vector<double> moving_average(std::span<const double> f, int w) {
    const std::size_t h = std::size_t(w / 2);
    std::vector<double> g;
    if (f.size() < std::size_t(w))
        return g;
    for (std::size_t k = h; k + h < f.size(); ++k) {
        double sum = 0;
        for (std::size_t m = k - h; m <= k + h; ++m)
            sum += f[m];
        g.push_back(sum / w);
    }
    return g;
}

std::vector<double> smooth(std::span<const double> f, int w) {
    return moving_average(moving_average(f, w), w);
}

double smooth_gain(int w, double period_steps) {
    const double a = std::numbers::pi / period_steps;
    const double g = std::sin(w * a) / (w * std::sin(a));
    return g * g;
}

namespace {

struct Cycle {
    double t0, t1;      // upward crossings that bound it
    double period;      // t1 − t0
    double cl_ampl;     // half peak-to-peak of the smoothed lift
    double cd_ampl;     // half peak-to-peak of the smoothed drag
    std::size_t k0, k1; // smoothed samples inside: k0 ≤ k < k1
};

// (largest − smallest)/mean of a field of the cycles.
template <class F> double spread(std::span<const Cycle> c, F field) {
    double lo = field(c[0]), hi = lo, sum = 0;
    for (const Cycle& y : c) {
        lo = std::min(lo, field(y));
        hi = std::max(hi, field(y));
        sum += field(y);
    }
    return (hi - lo) / (sum / double(c.size()));
}

} // namespace

// Mean of the w samples of a ring whose newest is sample count − 1, summed from the oldest as
// moving_average sums them.
static double ring_mean(const std::vector<double>& ring, std::size_t count, int w) {
    const std::size_t oldest = count % ring.size();
    double sum               = 0;
    for (std::size_t m = oldest; m < ring.size(); ++m)
        sum += ring[m];
    for (std::size_t m = 0; m < oldest; ++m)
        sum += ring[m];
    return sum / w;
}

StreamSmoother::StreamSmoother(int w) : w_(w), raw_(std::size_t(w)), once_(std::size_t(w)) {}

std::optional<double> StreamSmoother::push(double x) {
    raw_[raw_count_++ % raw_.size()] = x;
    if (raw_count_ < raw_.size())
        return std::nullopt;
    once_[once_count_++ % once_.size()] = ring_mean(raw_, raw_count_, w_);
    if (once_count_ < once_.size())
        return std::nullopt;
    return ring_mean(once_, once_count_, w_);
}

SheddingTrack::SheddingTrack(const SheddingOptions& opt)
    : opt_(opt), smooth_(opt.smooth_width), t_ring_(std::size_t(opt.smooth_width)) {}

void SheddingTrack::add(double t, double cl) {
    if (steps_ == 0)
        t_first_ = t;
    t_last_                            = t;
    t_ring_[steps_++ % t_ring_.size()] = t;
    const auto g                       = smooth_.push(cl);
    if (!g)
        return;
    // This sample stands for the step w − 1 back, the oldest time in the ring.
    const std::size_t k = smoothed_++;
    const double tk     = t_ring_[steps_ % t_ring_.size()];
    if (k >= 2 && ((now_ > prev_ && now_ >= *g) || (now_ < prev_ && now_ <= *g))) {
        const Extremum e{k - 1, now_t_, std::fabs(now_)};
        ++extrema_;
        if (extrema_ == 1)
            first_ = e;
        last_ = e;
        if (e.env < opt_.onset_threshold) {
            below_ = e;
            after_below_.reset();
        } else if (below_ && !after_below_) {
            after_below_ = e;
        }
        if (extrema_ == 1 || e.env < opt_.onset_threshold) { // the onset's run begins here
            level_from_ = e.k;
            level_sum_  = 0;
            level_sum_ += now_;
        }
    }
    if (extrema_ > 0)
        level_sum_ += *g;
    prev_  = now_;
    now_   = *g;
    now_t_ = tk;
}

Shedding analyse_shedding(const SheddingTrack& track, std::span<const double> t,
                          std::span<const double> cl, std::span<const double> cd) {
    Shedding r;
    const SheddingOptions& opt = track.options();
    const int w                = opt.smooth_width;
    const std::size_t shift    = std::size_t(w - 1); // smoothed sample k is raw sample k + shift
    if (track.smoothed() < 3) {
        r.not_periodic = NotPeriodic::too_few_steps;
        r.why          = "not periodic yet: too few steps to smooth the lift";
        return r;
    }

    // Onset: the envelope (|Cl| at the extrema of the smoothed lift) passes the threshold for
    // good, between the last extremum below it and the next, interpolated in log |Cl| as for an
    // exponential growth.
    const double th = opt.onset_threshold;
    if (track.extrema() == 0 || track.last().env < th) {
        r.not_periodic = NotPeriodic::no_onset;
        r.why          = fmt::format("not periodic yet: the smoothed lift stays within ±{:g}", th);
        return r;
    }
    if (!track.below()) {
        r.onset_t = track.first().t;
    } else {
        const SheddingTrack::Extremum &a = *track.below(), &b = *track.after_below();
        const double f = a.env > 0 ? std::log(th / a.env) / std::log(b.env / a.env) : 1.0;
        r.onset_t      = a.t + (b.t - a.t) * std::clamp(f, 0.0, 1.0);
    }

    // Whole cycles after the onset, bounded by upward crossings of the mean lift since then; a
    // crossing counts only after the lift has fallen a quarter threshold below the mean again.
    // The stretch's smoothed sample j is the run's j + off.
    const std::size_t k_on        = track.level_from();
    const double level            = track.level_sum() / double(track.smoothed() - k_on);
    const std::size_t off         = track.steps() - t.size();
    const std::vector<double> cls = smooth(cl, w), cds = smooth(cd, w);
    const auto ts     = [&](std::size_t j) { return t[j + shift]; };
    const double hyst = 0.25 * th;
    std::vector<std::pair<double, std::size_t>> up; // crossing time, first sample after it
    bool armed = false;
    for (std::size_t j = k_on > off ? k_on - off : 0; j + 1 < cls.size(); ++j) {
        if (cls[j] < level - hyst)
            armed = true;
        if (armed && cls[j] < level && cls[j + 1] >= level) {
            const double f = (level - cls[j]) / (cls[j + 1] - cls[j]);
            up.emplace_back(ts(j) + (ts(j + 1) - ts(j)) * f, j + 1);
            armed = false;
        }
    }
    std::vector<Cycle> cycles;
    for (std::size_t n = 0; n + 1 < up.size(); ++n) {
        Cycle c{up[n].first,  up[n + 1].first, up[n + 1].first - up[n].first, 0, 0,
                up[n].second, up[n + 1].second};
        const auto [lmin, lmax] = std::minmax_element(cls.begin() + std::ptrdiff_t(c.k0),
                                                      cls.begin() + std::ptrdiff_t(c.k1));
        const auto [dmin, dmax] = std::minmax_element(cds.begin() + std::ptrdiff_t(c.k0),
                                                      cds.begin() + std::ptrdiff_t(c.k1));
        c.cl_ampl               = 0.5 * (*lmax - *lmin);
        c.cd_ampl               = 0.5 * (*dmax - *dmin);
        cycles.push_back(c);
    }
    // The trailing cycles that agree with each other in period and in lift amplitude.
    std::size_t keep = 0;
    for (std::size_t m = 1; m <= cycles.size(); ++m) {
        const std::span<const Cycle> tail(cycles.end() - std::ptrdiff_t(m), cycles.end());
        if (spread(tail, [](const Cycle& c) { return c.period; }) > opt.max_period_spread
            || spread(tail, [](const Cycle& c) { return c.cl_ampl; }) > opt.max_ampl_spread)
            break;
        keep = m;
    }
    if (int(keep) < opt.min_cycles) {
        r.cycles_seen     = int(cycles.size());
        r.cycles_agreeing = int(keep);
        if (cycles.size() < std::size_t(opt.min_cycles)) {
            r.not_periodic = NotPeriodic::too_few_cycles;
            r.why = fmt::format("not periodic yet: {} whole lift cycles since the onset, {} needed",
                                cycles.size(), opt.min_cycles);
        } else {
            r.not_periodic = NotPeriodic::cycles_disagree;
            r.why          = fmt::format("not periodic yet: only the last {} lift cycles agree "
                                                  "within {:g} % in period and amplitude, {} needed",
                                         keep, 100 * opt.max_period_spread, opt.min_cycles);
        }
        return r;
    }

    const std::span<const Cycle> tail(cycles.end() - std::ptrdiff_t(keep), cycles.end());
    r.periodic     = true;
    r.cycles       = int(keep);
    r.t_from       = tail.front().t0;
    r.t_to         = tail.back().t1;
    const double T = (r.t_to - r.t_from) / double(keep);
    r.st           = 1 / T;
    double st_lo = 1 / tail[0].period, st_hi = st_lo;
    double cl_amp = 0, cd_amp = 0;
    for (const Cycle& c : tail) {
        st_lo = std::min(st_lo, 1 / c.period);
        st_hi = std::max(st_hi, 1 / c.period);
        cl_amp += c.cl_ampl;
        cd_amp += c.cd_ampl;
    }
    r.st_spread = 0.5 * (st_hi - st_lo);
    // Raw means over the whole cycles (the short oscillation averages out), amplitudes of the
    // smoothed histories restored by the filter's gain.
    const double dt = (track.t_last() - track.t_first()) / double(track.steps() - 1);
    double cd_sum = 0, cl_sum = 0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < t.size(); ++k)
        if (t[k] >= r.t_from && t[k] < r.t_to) {
            cd_sum += cd[k];
            cl_sum += cl[k];
            ++count;
        }
    r.cd_mean = cd_sum / double(count);
    r.cl_mean = cl_sum / double(count);
    r.cl_ampl = cl_amp / double(keep) / smooth_gain(w, T / dt);
    r.cd_ampl = cd_amp / double(keep) / smooth_gain(w, T / (2 * dt));
    return r;
}

Shedding analyse_shedding(std::span<const double> t, std::span<const double> cl,
                          std::span<const double> cd, const SheddingOptions& opt) {
    SheddingTrack track(opt);
    for (std::size_t k = 0; k < t.size(); ++k)
        track.add(t[k], cl[k]);
    return analyse_shedding(track, t, cl, cd);
}

} // namespace viruraz
