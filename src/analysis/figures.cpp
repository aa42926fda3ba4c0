// Windowed statistics of a run record. Windows are whole blocks of RunRecord::kBlock steps,
// long enough to average out the ten-step oscillation of the pressure.
#include "analysis/figures.hpp"

#include "analysis/wake.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace viruraz {

namespace {

double mean_of(const std::vector<double>& f, std::size_t k0, std::size_t k1) {
    double sum = 0;
    for (std::size_t k = k0; k < k1; ++k)
        sum += f[k];
    return sum / double(k1 - k0);
}

// Steps among k0..k1−1 of a history of k1 steps that its smoothed form stands for: the filter
// reaches neither the first w − 1 steps of the history nor its last w − 1.
std::size_t smoothed_steps(std::size_t k0, std::size_t k1, int w) {
    const std::size_t lag  = std::size_t(w - 1);
    const std::size_t from = std::max(k0, lag);
    return k1 > lag && k1 - lag > from ? k1 - lag - from : 0;
}

// Mean of the raw history over steps k0..k1−1, range of its smoothed form there (or of the
// raw history when the run is too short to smooth). The smoothed form does not reach the last
// w − 1 steps, which the mean holds: where they pull the mean beyond the range, the range is
// widened to it, so that its span shows a window whose smoothed and raw values disagree.
Range range_of(const std::vector<double>& f, std::size_t k0, std::size_t k1, int w) {
    Range r;
    r.mean                = mean_of(f, k0, k1);
    const auto g          = smooth(f, w);
    const std::size_t lag = std::size_t(w - 1); // g[k] stands for f[k + lag]
    const std::size_t g0  = k0 > lag ? k0 - lag : 0;
    const std::size_t g1  = std::min(g.size(), k1 > lag ? k1 - lag : 0);
    const bool smoothed   = g0 < g1;
    const auto first = smoothed ? g.begin() + std::ptrdiff_t(g0) : f.begin() + std::ptrdiff_t(k0);
    const auto last  = smoothed ? g.begin() + std::ptrdiff_t(g1) : f.begin() + std::ptrdiff_t(k1);
    const auto [lo, hi] = std::minmax_element(first, last);
    r.min               = std::min(*lo, r.mean);
    r.max               = std::max(*hi, r.mean);
    return r;
}

// Mean of a figure of the window's mean profile, and its range over the window's blocks.
template <class F> std::optional<Range> block_range(std::size_t b0, std::size_t b1, F of) {
    const auto whole = of(b0, b1);
    if (!whole)
        return std::nullopt;
    Range r{*whole, *whole, *whole};
    for (std::size_t b = b0; b < b1; ++b)
        if (const auto x = of(b, b + 1)) {
            r.min = std::min(r.min, *x);
            r.max = std::max(r.max, *x);
        }
    return r;
}

} // namespace

SteadyFigures steady_figures(const RunRecord& rec) {
    SteadyFigures sf;
    const std::size_t B  = RunRecord::kBlock;
    const std::size_t s0 = rec.since_block() * B; // the first step of one Re
    const std::size_t n  = rec.steps() - s0;
    const std::size_t nb = rec.blocks();
    // The first whole block of the last half since s0, within the trailing stretch.
    const std::size_t b0 =
        std::max(std::min((s0 + n / 2 + B - 1) / B, nb - 1), rec.stretch_block());
    const std::size_t k0 = b0 * B - rec.first_step(); // in the held steps
    const std::size_t k1 = rec.t().size();
    sf.first_block       = b0;
    sf.t_from            = rec.t()[k0];
    sf.t_to              = rec.t().back();
    const int w          = rec.shedding_track().options().smooth_width;
    sf.judged            = smoothed_steps(k0, k1, w) >= kLeastJudgedSteps;
    sf.cd                = range_of(rec.series(&Forces::cd), k0, k1, w);
    sf.cl                = range_of(rec.series(&Forces::cl), k0, k1, w);
    sf.cd_pressure       = mean_of(rec.series(&Forces::cd_pressure), k0, k1);
    sf.cd_friction       = mean_of(rec.series(&Forces::cd_friction), k0, k1);
    sf.cm                = mean_of(rec.series(&Forces::cm), k0, k1);

    sf.length      = block_range(b0, nb, [&](std::size_t a, std::size_t b) {
        return recirculation_length(rec.axis_r(), rec.mean_axis_u(a, b));
    });
    const auto sep = [&](bool upper) {
        return [&rec, upper](std::size_t a, std::size_t b) {
            const Separation s = separation(rec.wall_angle(), rec.mean_shear(a, b));
            return upper ? s.upper : s.lower;
        };
    };
    sf.separation_upper = block_range(b0, nb, sep(true));
    sf.separation_lower = block_range(b0, nb, sep(false));

    const auto cp = rec.mean_cp(b0, nb);
    sf.cp_base    = cp.front();
    // The ray nearest 180°.
    std::size_t front = 0;
    for (std::size_t j = 0; j < cp.size(); ++j)
        if (std::fabs(rec.wall_angle()[j] - 180) < std::fabs(rec.wall_angle()[front] - 180))
            front = j;
    sf.cp_front = cp[front];
    return sf;
}

bool settled(const RunRecord& rec, const SettleOptions& opt) {
    const std::size_t B = RunRecord::kBlock;
    std::size_t nb      = rec.blocks();
    if (nb > 0 && rec.block_steps(nb - 1) < B)
        --nb; // whole blocks only
    // Blocks per window, compared as a double first: a tiny step makes it larger than any
    // count, and the record then holds fewer blocks than two windows need.
    const double per_window = opt.window_t / (rec.dt() * double(B));
    if (!(per_window < double(nb)))
        return false;
    const std::size_t wb = std::max<std::size_t>(1, std::size_t(std::lround(per_window)));
    if (nb < std::max(rec.first_block(), rec.since_block()) + 2 * wb)
        return false; // not two windows of one Re yet, or (with a very small step) not held
    const std::size_t a0 = nb - 2 * wb, a1 = nb - wb, b1 = nb; // windows [a0, a1) and [a1, b1)

    const auto& f  = rec.forces();
    const auto avg = [&](double Forces::*c, std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t k = from * B - rec.first_step(); k < to * B - rec.first_step(); ++k)
            sum += f[k].*c;
        return sum / double((to - from) * B);
    };
    if (std::fabs(avg(&Forces::cd, a1, b1) - avg(&Forces::cd, a0, a1)) > opt.cd_tol)
        return false;
    if (std::fabs(avg(&Forces::cl, a1, b1) - avg(&Forces::cl, a0, a1)) > opt.cl_tol)
        return false;
    double lo = avg(&Forces::cl, a1, a1 + 1), hi = lo;
    for (std::size_t b = a1 + 1; b < b1; ++b) {
        lo = std::min(lo, avg(&Forces::cl, b, b + 1));
        hi = std::max(hi, avg(&Forces::cl, b, b + 1));
    }
    if (hi - lo > opt.cl_span)
        return false;
    const auto La = recirculation_length(rec.axis_r(), rec.mean_axis_u(a0, a1));
    const auto Lb = recirculation_length(rec.axis_r(), rec.mean_axis_u(a1, b1));
    return La && Lb && std::fabs(*La - *Lb) <= opt.length_tol;
}

bool nearly_steady(const SteadyFigures& sf, const Shedding& sh) {
    if (!sf.judged || sh.periodic || sh.onset_t)
        return false;
    if (sf.cd.max - sf.cd.min > 0.01 * std::fabs(sf.cd.mean) || sf.cl.max - sf.cl.min > 0.02)
        return false;
    return !sf.length || sf.length->max - sf.length->min <= 0.02 * sf.length->mean;
}

Figures figures(const RunRecord& rec, const SettleOptions& settle) {
    Figures fg;
    fg.steps = rec.steps();
    fg.t     = rec.t().back();
    fg.last  = rec.forces().back();
    // Shedding cycles from the trailing stretch; the onset and the mean lift from the track.
    const std::size_t k0 = rec.stretch_block() * RunRecord::kBlock - rec.first_step();
    const auto from      = [k0](const std::vector<double>& v) {
        return std::span<const double>(v).subspan(k0);
    };
    const std::vector<double> cl = rec.series(&Forces::cl), cd = rec.series(&Forces::cd);
    fg.shedding      = analyse_shedding(rec.shedding_track(), from(rec.t()), from(cl), from(cd));
    fg.growth        = lift_growth(from(rec.t()), from(cl));
    fg.steady        = steady_figures(rec);
    fg.settled       = settled(rec, settle);
    fg.nearly_steady = nearly_steady(fg.steady, fg.shedding);
    return fg;
}

Figures diverged_figures(const Figures& fg) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    Figures d;
    d.steps              = fg.steps;
    d.t                  = fg.t;
    d.last               = fg.last;
    d.shedding.why       = "the flow diverged";
    d.steady.t_from      = fg.steady.t_from;
    d.steady.t_to        = fg.steady.t_to;
    d.steady.first_block = fg.steady.first_block;
    d.steady.cd          = {kNone, kNone, kNone};
    d.steady.cl          = {kNone, kNone, kNone};
    d.steady.cd_pressure = kNone;
    d.steady.cd_friction = kNone;
    d.steady.cm          = kNone;
    d.steady.cp_base     = kNone;
    d.steady.cp_front    = kNone;
    d.diverged           = true;
    return d;
}

} // namespace viruraz
