// Recording a run step by step: O(nx + ny) work per step, nothing read twice, and whole blocks
// dropped from the front in groups once more than the held count have filled.
#include "analysis/record.hpp"

#include "analysis/wake.hpp"

#include <algorithm>
#include <cmath>

namespace viruraz {

// Blocks the settling test's two windows of window_t reach back over (the partial last block
// besides), within [kStretchBlocks, kMostHeldBlocks].
static std::size_t blocks_to_hold(double window_t, double dt) {
    const double per_window = window_t / (dt * double(RunRecord::kBlock));
    if (!(per_window < double(RunRecord::kMostHeldBlocks)))
        return RunRecord::kMostHeldBlocks;
    const std::size_t wb = std::max<std::size_t>(1, std::size_t(std::lround(per_window)));
    return std::clamp(2 * wb + 1, RunRecord::kStretchBlocks, RunRecord::kMostHeldBlocks);
}

bool RunRecord::holds_windows(double window_t, double dt) {
    return blocks_to_hold(window_t, dt) < kMostHeldBlocks;
}

RunRecord::RunRecord(const State& s, double window_t)
    : ny_(s.ny), nw_(s.nx - 1), dt_(s.dt), hold_(blocks_to_hold(window_t, s.dt)), slack_(hold_ / 8),
      axis_r_(axis_radii(s)), kicked_(s.kick), shear_now_(std::size_t(nw_)) {
    for (int j = 1; j <= nw_; ++j)
        wall_angle_.push_back(ray_angle_deg(s, j));
    // The most ever held, set aside at once: growing by doubling would leave up to twice that
    // allocated, and pages not yet written are not resident.
    const std::size_t blocks = hold_ + slack_ + 1, steps = blocks * std::size_t(kBlock);
    t_.reserve(steps);
    step_.reserve(steps);
    forces_.reserve(steps);
    count_.reserve(blocks);
    axis_sum_.reserve(blocks * std::size_t(ny_));
    cp_sum_.reserve(blocks * std::size_t(nw_));
    shear_sum_.reserve(blocks * std::size_t(nw_));
}

Forces RunRecord::record(const State& s) {
    const Forces f = viruraz::forces(s, shear_now_);
    if (kicked_ && !kick_over_ && s.t >= kKickEnd) {
        kick_over_  = true;
        kick_block_ = blocks(); // the next block begun, whether the last is full or not
    }
    if (count_.empty() || count_.back() == std::size_t(kBlock)) {
        if ((!changes_.empty() && changes_.back().block == blocks())
            || (kick_over_ && kick_block_ == blocks()))
            track_ = SheddingTrack(track_.options()); // the stretch of the new flow begins
        if (count_.size() == hold_ + slack_)
            drop_oldest(slack_);
        count_.push_back(0);
        axis_sum_.resize(axis_sum_.size() + std::size_t(ny_));
        cp_sum_.resize(cp_sum_.size() + std::size_t(nw_));
        shear_sum_.resize(shear_sum_.size() + std::size_t(nw_));
    }
    ++steps_;
    track_.add(s.t, f.cl);
    trace_.add(s.t, f.cd, f.cl);
    t_.push_back(s.t);
    step_.push_back(s.nt);
    forces_.push_back(f);
    ++count_.back();
    double* axis  = axis_sum_.data() + axis_sum_.size() - std::size_t(ny_);
    double* cp    = cp_sum_.data() + cp_sum_.size() - std::size_t(nw_);
    double* shear = shear_sum_.data() + shear_sum_.size() - std::size_t(nw_);
    for (int i = 1; i <= ny_; ++i)
        axis[i - 1] += s.u(i, 1);
    const double pref = reference_pressure(s);
    for (int j = 1; j <= nw_; ++j) {
        cp[j - 1] += 2 * (s.p(1, j) - pref);
        shear[j - 1] += shear_now_[std::size_t(j - 1)];
    }
    return f;
}

void RunRecord::change_re(double t, double re) {
    changes_.push_back({t, re, blocks()}); // the next block begun, whether the last is full or not
}

void RunRecord::drop_oldest(std::size_t blocks) {
    const auto front = [](auto& v, std::size_t n) { v.erase(v.begin(), v.begin() + long(n)); };
    const std::size_t steps = blocks * std::size_t(kBlock); // they are whole
    front(t_, steps);
    front(step_, steps);
    front(forces_, steps);
    front(count_, blocks);
    front(axis_sum_, blocks * std::size_t(ny_));
    front(cp_sum_, blocks * std::size_t(nw_));
    front(shear_sum_, blocks * std::size_t(nw_));
    first_block_ += blocks;
}

std::vector<double> RunRecord::series(double Forces::*field) const {
    std::vector<double> f;
    f.reserve(forces_.size());
    for (const Forces& x : forces_)
        f.push_back(x.*field);
    return f;
}

// Mean over blocks b0..b1−1 of a block-major sum with n entries per block.
std::vector<double> RunRecord::block_mean(const std::vector<double>& sum, std::size_t n,
                                          std::size_t b0, std::size_t b1) const {
    std::vector<double> m(n, 0.0);
    std::size_t steps = 0;
    for (std::size_t b = b0 - first_block_; b < b1 - first_block_; ++b) {
        for (std::size_t k = 0; k < n; ++k)
            m[k] += sum[b * n + k];
        steps += count_[b];
    }
    for (double& x : m)
        x /= double(steps);
    return m;
}

std::vector<double> RunRecord::mean_axis_u(std::size_t b0, std::size_t b1) const {
    return block_mean(axis_sum_, std::size_t(ny_), b0, b1);
}
std::vector<double> RunRecord::mean_cp(std::size_t b0, std::size_t b1) const {
    return block_mean(cp_sum_, std::size_t(nw_), b0, b1);
}
std::vector<double> RunRecord::mean_shear(std::size_t b0, std::size_t b1) const {
    return block_mean(shear_sum_, std::size_t(nw_), b0, b1);
}

} // namespace viruraz
