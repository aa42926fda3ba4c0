// Shedding analysis of a force history sampled once per step. The pressure solve leaves an
// oscillation of about ten steps in the forces, so every figure here comes from the histories
// smoothed by a moving average applied twice, which removes it, never from the raw zero
// crossings.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace viruraz {

struct SheddingOptions {
    int smooth_width         = 21;   // steps in each of the two moving averages (odd)
    double onset_threshold   = 0.05; // |Cl| the smoothed lift envelope must pass at the onset
    int min_cycles           = 4;    // whole cycles needed before a period is reported
    double max_period_spread = 0.02; // (longest − shortest)/mean of the periods of those cycles
    double max_ampl_spread   = 0.02; // the same for their lift amplitudes
};

template <class A> void archive(A& a, SheddingOptions& o) {
    a(o.smooth_width, o.onset_threshold, o.min_cycles, o.max_period_spread, o.max_ampl_spread);
}

// What keeps a lift from being periodic yet: too few steps to smooth it; a smoothed lift that
// stays within the onset threshold; too few whole cycles since the onset; too few of the last
// of them agreeing in period and amplitude.
enum class NotPeriodic { too_few_steps, no_onset, too_few_cycles, cycles_disagree };

struct Shedding {
    std::optional<double> onset_t; // when the smoothed lift envelope passed the threshold
    bool periodic = false;         // enough consistent whole cycles after the onset
    std::string why;               // when not periodic: what is missing, for the reader
    // The same for a reader in another language: what is missing, the whole cycles since the
    // onset and how many of the last of them agree (too_few_cycles, cycles_disagree).
    NotPeriodic not_periodic = NotPeriodic::too_few_steps;
    int cycles_seen = 0, cycles_agreeing = 0;
    int cycles       = 0;            // whole lift cycles the figures rest on
    double st        = 0;            // Strouhal number f·D/U = 1/T
    double st_spread = 0;            // half the range of the Strouhal numbers of single cycles
    double t_from = 0, t_to = 0;     // time span of those cycles
    double cd_mean = 0, cd_ampl = 0; // mean and half peak-to-peak of Cd over the cycles
    double cl_mean = 0, cl_ampl = 0; // the same for Cl
};

// The centred moving average of width w applied twice (a triangular filter of 2w − 1 steps);
// the first and last w − 1 samples, where the filter does not fit, are left out, so the result
// is shorter by 2(w − 1) and its sample k stands for the input sample k + w − 1.
std::vector<double> smooth(std::span<const double> f, int w);

// The same filter applied one sample at a time: each sample pushed in gives, once the filter
// fits, the smoothed sample that stands for the input w − 1 samples back, with smooth()'s
// arithmetic to the last bit. Holds the last w samples of the input and of the first average.
class StreamSmoother {
public:
    explicit StreamSmoother(int w);
    std::optional<double> push(double x);

    template <class A> void archive(A& a) { a(w_, raw_, once_, raw_count_, once_count_); }

private:
    int w_;
    std::vector<double> raw_, once_;             // rings of the last w samples
    std::size_t raw_count_ = 0, once_count_ = 0; // samples pushed into each ring
};

// Gain of that filter for a sinusoid of period P steps: (sin(πw/P) / (w·sin(π/P)))².
double smooth_gain(int w, double period_steps);

// What the shedding analysis needs from the whole of a run, gathered step by step in a fixed
// amount of memory: the smoothed lift's extrema that decide the onset (the first, the last,
// the last below the threshold and the one after it) and the sum of the smoothed lift since
// the extremum where the onset's run of extrema begins, which gives the mean lift the cycles
// are counted about. The cycles themselves are read from a trailing stretch of the history.
class SheddingTrack {
public:
    explicit SheddingTrack(const SheddingOptions& opt = {});
    void add(double t, double cl); // the next step

    const SheddingOptions& options() const { return opt_; }
    std::size_t steps() const { return steps_; }
    double t_first() const { return t_first_; }
    double t_last() const { return t_last_; }

    struct Extremum {
        std::size_t k = 0; // smoothed sample
        double t      = 0; // the time it stands for
        double env    = 0; // |Cl| there
        template <class A> void archive(A& a) { a(k, t, env); }
    };
    std::size_t smoothed() const { return smoothed_; } // smoothed samples so far
    std::size_t extrema() const { return extrema_; }
    const Extremum& first() const { return first_; }
    const Extremum& last() const { return last_; }
    // The last extremum below the threshold, and the one after it when there is one.
    const std::optional<Extremum>& below() const { return below_; }
    const std::optional<Extremum>& after_below() const { return after_below_; }
    // Smoothed sample where the onset's run begins (the last extremum below the threshold,
    // else the first), and the sum of the smoothed lift from it on, in the order of the steps.
    std::size_t level_from() const { return level_from_; }
    double level_sum() const { return level_sum_; }

    // The whole track, for checkpoints (state/archive.hpp).
    template <class A> void archive(A& a) {
        a(opt_, smooth_, t_ring_, steps_, smoothed_, extrema_, t_first_, t_last_, prev_, now_,
          now_t_, first_, last_, below_, after_below_, level_from_, level_sum_);
    }

private:
    SheddingOptions opt_;
    StreamSmoother smooth_;
    std::vector<double> t_ring_; // times of the last w steps: sample k stands for t[k + w − 1]
    std::size_t steps_ = 0, smoothed_ = 0, extrema_ = 0;
    double t_first_ = 0, t_last_ = 0;
    double prev_ = 0, now_ = 0, now_t_ = 0; // the last two smoothed samples, the time of the last
    Extremum first_, last_;
    std::optional<Extremum> below_, after_below_;
    std::size_t level_from_ = 0;
    double level_sum_       = 0;
};

// Onset, Strouhal number and force statistics of a run from its track and the trailing
// stretch of its history (t, Cl and Cd of its last steps, one sample per step with a uniform
// time step): the cycles are those whose crossings lie in the stretch. The amplitudes are
// those of the smoothed histories divided by the gain of the filter at their frequency (the
// shedding frequency for Cl, twice it for Cd).
Shedding analyse_shedding(const SheddingTrack& track, std::span<const double> t,
                          std::span<const double> cl, std::span<const double> cd);

// The same for a whole history held in memory.
Shedding analyse_shedding(std::span<const double> t, std::span<const double> cl,
                          std::span<const double> cd, const SheddingOptions& opt = {});

} // namespace viruraz
