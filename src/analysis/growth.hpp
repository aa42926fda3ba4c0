// Growth of the lift oscillation while the wake becomes unstable, by Landau's model of the
// amplitude A of a supercritical Hopf bifurcation, dA/dt = σ·A − ℓ·A³: along the envelope,
// d(ln A)/dt = σ − ℓ·A², so a straight line through (A², d ln A/dt) gives the linear growth
// rate σ (< 0 for a disturbance that decays) at A² = 0. Near the threshold σ grows linearly with
// Re, and so does the saturated A², which is how the critical Reynolds number is found.
#pragma once

#include <optional>
#include <span>

namespace viruraz {

struct GrowthOptions {
    int smooth_width     = 21;  // the shedding analysis' filter (the pressure wiggle goes)
    int skip_half_cycles = 4;   // the first half cycles, where other modes still decay
    double fit_below     = 0.5; // fit the envelope up to this fraction of its largest value
    int min_points       = 4;   // envelope slopes needed for a fit
    // An extremum is the largest (smallest) value this long either way: shorter than half the
    // period of any shedding (St < 0.5), far longer than the pressure wiggle.
    double least_half_period = 1;
};

struct Growth {
    double sigma  = 0;           // σ, 1/time: the envelope's growth rate while small
    double ell    = 0;           // ℓ of the fit (1/time); about σ/A_sat² above threshold
    double st     = 0;           // frequency f·D/U of the oscillation over the fit
    double t_from = 0, t_to = 0; // the envelope points the fit rests on
    int points         = 0;      // how many
    double amplitude   = 0;      // half peak-to-peak of Cl over the last half cycle,
    double amplitude_t = 0;      // at the midpoint of its two extrema
    bool saturated     = false;  // it changed by less than 1 % over the last two cycles
};

// The growth of the oscillation of cl (one sample per step at times t, uniform step): the
// smoothed lift's extrema (each refined by the parabola through its three samples), the half
// peak-to-peak between neighbours as the envelope, its logarithmic slope over a whole cycle, and
// the least-squares line of that slope against A². Nothing when the lift makes too few half
// cycles (a steady flow, a short run).
std::optional<Growth> lift_growth(std::span<const double> t, std::span<const double> cl,
                                  const GrowthOptions& opt = {});

} // namespace viruraz
