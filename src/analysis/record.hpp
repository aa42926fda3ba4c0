// The record of a run that the measurements are read from: the force coefficients of every
// step, and per block of steps the sums of the velocity on the downstream axis and of the wall
// pressure and shear, from which time-averaged profiles over any stretch of whole blocks follow.
#pragma once

#include "analysis/forces.hpp"
#include "state/state.hpp"

#include <vector>

namespace viruraz {

class RunRecord {
public:
    static constexpr int kBlock = 50; // steps per block: five periods of the pressure wiggle

    // Takes the counts and the geometry of the grid; the state's flow is not read yet.
    explicit RunRecord(const State& s);

    // Records the state after a step; returns the forces of that step.
    Forces record(const State& s);

    std::size_t steps() const { return t_.size(); }
    double dt() const { return dt_; }
    const std::vector<double>& t() const { return t_; }
    const std::vector<int>& step() const { return step_; }
    const std::vector<Forces>& forces() const { return forces_; }
    std::vector<double> series(double Forces::*field) const; // one coefficient, every step

    // Time-averaged profiles over the blocks b0..b1−1 (b1 ≤ blocks()); a block is summed as it
    // fills, so the last one may be partial.
    std::size_t blocks() const { return count_.size(); }
    bool at_block_end() const { return !count_.empty() && count_.back() == std::size_t(kBlock); }
    std::size_t block_steps(std::size_t b) const { return count_[b]; }
    std::vector<double> mean_axis_u(std::size_t b0, std::size_t b1) const;
    std::vector<double> mean_cp(std::size_t b0, std::size_t b1) const;
    std::vector<double> mean_shear(std::size_t b0, std::size_t b1) const;

    const std::vector<double>& axis_r() const { return axis_r_; }         // rings 1..ny
    const std::vector<double>& wall_angle() const { return wall_angle_; } // rays 1..nx−1

private:
    int ny_, nw_; // rings on the axis, rays on the wall
    double dt_;
    std::vector<double> axis_r_, wall_angle_;
    std::vector<double> t_;
    std::vector<int> step_;
    std::vector<Forces> forces_;
    std::vector<std::size_t> count_;         // steps in each block
    std::vector<double> axis_sum_;           // Σ u(i, 1), block-major
    std::vector<double> cp_sum_, shear_sum_; // Σ Cp(j), Σ τ_w(j), block-major
    std::vector<double> shear_now_;          // τ_w of the step being recorded
};

} // namespace viruraz
