// Recording a run step by step: O(nx + ny) work per step, nothing read twice.
#include "analysis/record.hpp"

#include "analysis/wake.hpp"

namespace viruraz {

RunRecord::RunRecord(const State& s)
    : ny_(s.ny), nw_(s.nx - 1), dt_(s.dt), axis_r_(axis_radii(s)), shear_now_(std::size_t(nw_)) {
    for (int j = 1; j <= nw_; ++j)
        wall_angle_.push_back(ray_angle_deg(s, j));
}

Forces RunRecord::record(const State& s) {
    const Forces f = viruraz::forces(s, shear_now_);
    t_.push_back(s.t);
    step_.push_back(s.nt);
    forces_.push_back(f);

    if (count_.empty() || count_.back() == std::size_t(kBlock)) {
        count_.push_back(0);
        axis_sum_.resize(axis_sum_.size() + std::size_t(ny_));
        cp_sum_.resize(cp_sum_.size() + std::size_t(nw_));
        shear_sum_.resize(shear_sum_.size() + std::size_t(nw_));
    }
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

std::vector<double> RunRecord::series(double Forces::*field) const {
    std::vector<double> f;
    f.reserve(forces_.size());
    for (const Forces& x : forces_)
        f.push_back(x.*field);
    return f;
}

// Mean over blocks b0..b1−1 of a block-major sum with n entries per block.
static std::vector<double> block_mean(const std::vector<double>& sum,
                                      const std::vector<std::size_t>& count, std::size_t n,
                                      std::size_t b0, std::size_t b1) {
    std::vector<double> m(n, 0.0);
    std::size_t steps = 0;
    for (std::size_t b = b0; b < b1; ++b) {
        for (std::size_t k = 0; k < n; ++k)
            m[k] += sum[b * n + k];
        steps += count[b];
    }
    for (double& x : m)
        x /= double(steps);
    return m;
}

std::vector<double> RunRecord::mean_axis_u(std::size_t b0, std::size_t b1) const {
    return block_mean(axis_sum_, count_, std::size_t(ny_), b0, b1);
}
std::vector<double> RunRecord::mean_cp(std::size_t b0, std::size_t b1) const {
    return block_mean(cp_sum_, count_, std::size_t(nw_), b0, b1);
}
std::vector<double> RunRecord::mean_shear(std::size_t b0, std::size_t b1) const {
    return block_mean(shear_sum_, count_, std::size_t(nw_), b0, b1);
}

} // namespace viruraz
