// The figures of a run, read from its record: the shedding figures when the lift is periodic,
// and the steady figures, means over the last half of the run (at most its trailing stretch of
// RunRecord::kStretchBlocks blocks) with their ranges, which are what a steady flow is
// measured by. A run whose Re was changed is read from the stretch since the last change only. The
// pressure solve's loose tolerance keeps err near 4e-4 in a steady flow, so its steadiness is
// judged from windowed means that stop changing.
#pragma once

#include "analysis/growth.hpp"
#include "analysis/record.hpp"
#include "analysis/shedding.hpp"

#include <optional>

namespace viruraz {

struct Range {
    double mean = 0, min = 0, max = 0;
};

// Smoothed steps a window must hold before its figures are judged steady or not: a block, five
// periods of the pressure wiggle. A shorter window (a run of fewer than 170 steps) ranges over
// so few smoothed values that any flow would look steady in it.
inline constexpr std::size_t kLeastJudgedSteps = RunRecord::kBlock;

struct SteadyFigures {
    double t_from = 0, t_to = 0; // the window: whole blocks of the last half, within the stretch
    std::size_t first_block = 0; // the window's first block in the record
    bool judged             = false; // the window holds kLeastJudgedSteps smoothed steps
    // Mean of every step; range of the smoothed history, widened to the mean where the raw steps
    // the smoothing does not reach (the window's last ones) pull the mean beyond it.
    Range cd, cl;
    double cd_pressure = 0, cd_friction = 0; // means of the two parts of the drag
    double cm = 0;                           // mean moment coefficient of the wall shear
    std::optional<Range> length; // L/D of the time-mean axis velocity; range over its blocks
    std::optional<Range> separation_upper, separation_lower; // degrees from the rear
    double cp_base  = 0; // time-mean Cp at the rear stagnation point (ray 1)
    double cp_front = 0; // and at the front one (the ray nearest 180°)
};

// When the windowed means have stopped changing: the means of Cd and Cl over the last
// `window_t` time units differ from those over the window before by at most cd_tol and cl_tol,
// the recirculation lengths of the two windows by at most length_tol, and the block means of
// Cl over the last window span at most cl_span (a shedding wake never passes that).
struct SettleOptions {
    double window_t   = 10;
    double cd_tol     = 1e-4;
    double cl_tol     = 1e-4;
    double length_tol = 1e-3;
    double cl_span    = 0.01;
};

bool settled(const RunRecord& rec, const SettleOptions& opt = {});

// A flow that hardly changes over the window of its steady figures, though its means may not
// have settled to the tolerances above: a window long enough to judge, no shedding, the
// smoothed Cd within 1 % of its mean, the smoothed Cl within a span of 0.02 and the
// recirculation length within 2 %.
bool nearly_steady(const SteadyFigures& sf, const Shedding& sh);

struct Figures {
    std::size_t steps = 0;
    double t          = 0;
    Forces last;                  // the forces of the last step
    Shedding shedding;            // onset, and St with its statistics when periodic
    std::optional<Growth> growth; // growth of the lift oscillation, over the stretch
    SteadyFigures steady;         // over the last half of the run
    bool settled       = false;   // the windowed means have stopped changing
    bool nearly_steady = false;   // hardly changes over the window of the steady figures
    bool diverged      = false;   // the run ended in an overflow: only its last forces are given
};

// Need at least one step recorded since the last change of Re (RunRecord::stretch_steps).
SteadyFigures steady_figures(const RunRecord& rec);
Figures figures(const RunRecord& rec, const SettleOptions& settle = {});

// The figures of a run that ended in an overflow: a flow that blew up is neither steady nor
// periodic, and its means and ranges (a steady window, a recirculation length, an onset of
// shedding, all read from steps that reach the blow-up) describe no flow. Keeps the steps, the
// time and the last forces; every other figure is dropped (no numbers, no onset, not periodic,
// neither settled nor nearly steady).
Figures diverged_figures(const Figures& fg);

} // namespace viruraz
