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

struct Shedding {
    std::optional<double> onset_t;   // when the smoothed lift envelope passed the threshold
    bool periodic = false;           // enough consistent whole cycles after the onset
    std::string why;                 // when not periodic: what is missing, for the reader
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

// Gain of that filter for a sinusoid of period P steps: (sin(πw/P) / (w·sin(π/P)))².
double smooth_gain(int w, double period_steps);

// Onset, Strouhal number and force statistics from t, Cl and Cd, one sample per step with a
// uniform time step. The amplitudes are those of the smoothed histories divided by the gain
// of the filter at their frequency (the shedding frequency for Cl, twice it for Cd).
Shedding analyse_shedding(std::span<const double> t, std::span<const double> cl,
                          std::span<const double> cd, const SheddingOptions& opt = {});

} // namespace viruraz
