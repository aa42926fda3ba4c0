// The record of a run that the measurements are read from, in memory that stops growing once
// the run is long: the force coefficients of every step of a trailing stretch, and per block
// of steps the sums of the velocity on the downstream axis and of the wall pressure and shear,
// from which time-averaged profiles over any stretch of whole held blocks follow. What the
// figures need from the whole run is followed step by step: the shedding onset and the mean
// lift since then (SheddingTrack) and the force history thinned for charts (ForceTrace). A run
// whose Reynolds number is changed on the way has figures of its last stretch of one Re only.
#pragma once

#include "analysis/forces.hpp"
#include "analysis/shedding.hpp"
#include "analysis/trace.hpp"
#include "state/state.hpp"

#include <algorithm>
#include <span>
#include <vector>

namespace viruraz {

class RunRecord {
public:
    static constexpr int kBlock = 50; // steps per block: five periods of the pressure wiggle
    // The trailing stretch the figures read: at most the last kStretchBlocks blocks (65 550
    // steps, t = 655.5 at dt 0.01), the whole run while it is shorter.
    static constexpr std::size_t kStretchBlocks = 1311;
    // Most blocks held for the settling test's two windows when the step is so small that they
    // reach beyond the stretch (dt below 1/(50·kStretchBlocks/20) for windows of 10).
    static constexpr std::size_t kMostHeldBlocks = 8192;

    // Whether the record of a run with step dt holds the settling test's two windows of
    // window_t time units (at most kMostHeldBlocks blocks).
    static bool holds_windows(double window_t, double dt);

    // Takes the counts, the step and the geometry of the grid; the state's flow is not read
    // yet. window_t is the settling test's window (SettleOptions::window_t).
    explicit RunRecord(const State& s, double window_t = 10);

    // Records the state after a step; returns the forces of that step.
    Forces record(const State& s);

    std::size_t steps() const { return steps_; } // every step recorded
    double dt() const { return dt_; }
    const SheddingTrack& shedding_track() const { return track_; }
    const ForceTrace& trace() const { return trace_; }

    // The held steps, first_step() .. steps() − 1, whole blocks dropped from the front as the
    // run goes on; the last of them is the last step recorded.
    std::size_t first_step() const { return first_block_ * std::size_t(kBlock); }
    const std::vector<double>& t() const { return t_; }
    const std::vector<int>& step() const { return step_; }
    const std::vector<Forces>& forces() const { return forces_; }
    std::vector<double> series(double Forces::*field) const; // one coefficient, held steps

    // Blocks are numbered from the start of the run; first_block() .. blocks() − 1 are held. A
    // block is summed as it fills, so the last one may be partial.
    std::size_t blocks() const { return first_block_ + count_.size(); }
    std::size_t first_block() const { return first_block_; }
    // First block of the trailing stretch the figures read: at most kStretchBlocks, and none
    // from before the last change of Re.
    std::size_t stretch_block() const {
        return std::max(blocks() > kStretchBlocks ? blocks() - kStretchBlocks : 0, since_block());
    }

    // The Reynolds number changed to re after the last step recorded, at time t. The figures
    // assume one Re, so their stretch begins again with the next whole block (the steps up to
    // it are the new flow's first transient); the steps before stay held for the chart.
    struct ReChange {
        double t = 0, re = 0;
        std::size_t block = 0; // the first block of the figures' new stretch
    };
    void change_re(double t, double re);
    const std::vector<ReChange>& re_changes() const { return changes_; }
    // A kicked run (State::kick) is measured from the first block begun after the kick has
    // ended: the figures never see the pulse. 0 for a run without one.
    std::size_t kick_block() const { return kick_block_; }
    // First block since the last change of Re or the end of the kick (0 without either), and
    // the steps recorded from it on: none between a change and the next block.
    std::size_t since_block() const {
        return std::max(kick_block_, changes_.empty() ? std::size_t(0) : changes_.back().block);
    }
    std::size_t stretch_steps() const {
        const std::size_t from = since_block() * std::size_t(kBlock);
        return steps_ > from ? steps_ - from : 0;
    }
    bool at_block_end() const { return !count_.empty() && count_.back() == std::size_t(kBlock); }
    std::size_t block_steps(std::size_t b) const { return count_[b - first_block_]; }
    // Time-averaged profiles over the held blocks b0..b1−1 (first_block() ≤ b0 < b1 ≤ blocks()).
    std::vector<double> mean_axis_u(std::size_t b0, std::size_t b1) const;
    std::vector<double> mean_cp(std::size_t b0, std::size_t b1) const;
    std::vector<double> mean_shear(std::size_t b0, std::size_t b1) const;

    const std::vector<double>& axis_r() const { return axis_r_; }         // rings 1..ny
    const std::vector<double>& wall_angle() const { return wall_angle_; } // rays 1..nx−1

    // The whole record, for checkpoints (state/archive.hpp): a record read back goes on as
    // the one written would have.
    template <class A> void archive(A& a) {
        a(ny_, nw_, dt_, hold_, slack_, axis_r_, wall_angle_, track_, trace_, steps_, first_block_,
          t_, step_, forces_, count_, axis_sum_, cp_sum_, shear_sum_, shear_now_, kicked_,
          kick_over_, kick_block_);
    }

private:
    void drop_oldest(std::size_t blocks);
    std::vector<double> block_mean(const std::vector<double>& sum, std::size_t n, std::size_t b0,
                                   std::size_t b1) const;

    int ny_, nw_; // rings on the axis, rays on the wall
    double dt_;
    std::size_t hold_;  // whole blocks always held
    std::size_t slack_; // blocks dropped at once when hold_ + slack_ are held
    std::vector<double> axis_r_, wall_angle_;
    SheddingTrack track_; // since the last change of Re
    ForceTrace trace_;
    std::vector<ReChange> changes_;
    bool kicked_ = false, kick_over_ = false; // a kicked run, and its kick has ended
    std::size_t kick_block_ = 0;              // the first block after the kick
    std::size_t steps_ = 0, first_block_ = 0;
    std::vector<double> t_;
    std::vector<int> step_;
    std::vector<Forces> forces_;
    std::vector<std::size_t> count_;         // steps in each held block
    std::vector<double> axis_sum_;           // Σ u(i, 1), block-major
    std::vector<double> cp_sum_, shear_sum_; // Σ Cp(j), Σ τ_w(j), block-major
    std::vector<double> shear_now_;          // τ_w of the step being recorded
};

} // namespace viruraz
