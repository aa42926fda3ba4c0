// Dye: tracer particles released at fixed points near the cylinder and upstream of it, carried
// by the flow, so that their positions draw streaklines. After each step of the flow every
// particle goes from tⁿ to tⁿ⁺¹ = tⁿ + dt by Heun's second-order step, with the velocity of the
// two time levels the state holds after the step (uo, vo at tⁿ; u, v at tⁿ⁺¹):
//   x* = x + dt·uⁿ(x),   x ← x + dt/2·(uⁿ(x) + uⁿ⁺¹(x*)),
// each velocity interpolated by the probe's blend in the grid cell located from the point's
// polar coordinates (docs/method.md, "Dye").
#pragma once

#include "state/state.hpp"

#include <cstddef>
#include <vector>

namespace viruraz {

// The grid cell (i..i+1, j..j+1) that holds a point, and the point's fractions in it: s along θ
// from ray j, t along r from ring i. Found without a search: the ray from the angle,
// θ/Δθ, and the ring from the radius through the rings' growth ratio gr,
//   r = r₁ + Δr₁·(grⁱ⁻¹ − 1)/(gr − 1)  ⇒  i − 1 = ln(1 + (r − r₁)(gr − 1)/Δr₁)/ln gr,
// checked against the rings' radii so that rounding never puts it one ring off.
struct GridCell {
    int i = 1, j = 1;
    double s = 0, t = 0;
};

class GridLocator {
public:
    explicit GridLocator(const State& s);
    // The cell of the point (x, y), whose radius lies within the grid: r₁ ≤ r ≤ r_ny.
    GridCell locate(double x, double y) const;
    double wall() const { return radius_.front(); }  // r₁
    double outer() const { return radius_.back(); }  // r_ny
    double nearest() const { return radius_.at(1); } // r₂: the closest a tracer comes to the wall

private:
    int nx_ = 0, ny_ = 0;
    double dtheta_ = 0;          // Δθ between rays
    double gr_ = 1, lngr_ = 0;   // the rings' growth ratio and its logarithm
    double dr1_ = 0;             // Δr₁ = r₂ − r₁
    std::vector<double> radius_; // r_i, i = 1..ny, at [i − 1]
};

// One particle: its position and the time it was released.
struct Tracer {
    double x = 0, y = 0;
    double born = 0;
    template <class A> void archive(A& a) { a(x, y, born); }
};

// A point where dye is released.
struct DyeSource {
    double x = 0, y = 0;
};

// The sources of the dye: two points in the boundary layer just upstream of the shoulders
// (r = 0.55, θ = 95° and 265°), whose dye rolls up into the vortices of the wake, and a rake of
// six points across the stream at x = −2, which shows how the outer flow is displaced.
std::vector<DyeSource> dye_sources();

// The particles in a bounded ring buffer, oldest first: when it is full, a new particle takes
// the place of the oldest. Every step carries them all, drops those that pass the outer ring
// (their order kept) and, every kReleaseInterval of time, releases one at each source.
class Tracers {
public:
    static constexpr std::size_t kMost       = 4096; // particles kept
    static constexpr double kReleaseInterval = 0.02; // time between releases
    explicit Tracers(const State& s, std::vector<DyeSource> sources = dye_sources(),
                     std::size_t most = kMost);

    // After a step of s: carries every particle from s.t − s.dt to s.t, then releases.
    void advance(const State& s);
    // Carries every particle by one step of dt with the velocity (u0, v0) at its start and
    // (u1, v1) at its end (node arrays of the state's grid); drops those that leave the grid.
    void carry(const Node& u0, const Node& v0, const NodeV& u1, const NodeV& v1, double dt);
    // Releases a particle at each source at time t (the oldest give way when the buffer is full).
    void release(double t);
    // Adds one particle, as release does.
    void add(const Tracer& p);

    std::size_t size() const { return count_; }
    std::size_t most() const { return ring_.size(); }
    const Tracer& operator[](std::size_t k) const { return ring_[(first_ + k) % ring_.size()]; }
    const GridLocator& grid() const { return grid_; }
    long long steps() const { return steps_; }

    // The particles in age order and the count of steps, for checkpoints: the same particles in
    // the same order carry on bit for bit.
    template <class A> void archive(A& a);

private:
    Tracer& at(std::size_t k) { return ring_[(first_ + k) % ring_.size()]; }
    // The point put back onto the ring r₂ when it lies nearer the wall, along its own ray.
    void keep_off_wall(double& x, double& y) const;

    GridLocator grid_;
    std::vector<DyeSource> sources_;
    std::vector<Tracer> ring_;
    std::size_t first_ = 0, count_ = 0;
    long long steps_ = 0; // steps carried: a release every `every_` of them
    long long every_ = 1;
    double dt_       = 0;
};

template <class A> void Tracers::archive(A& a) {
    std::vector<Tracer> kept;
    if constexpr (!A::reading)
        for (std::size_t k = 0; k < count_; ++k)
            kept.push_back((*this)[k]);
    a(kept, steps_);
    if constexpr (A::reading) {
        first_ = 0;
        count_ = 0;
        for (const Tracer& p : kept)
            add(p);
    }
}

} // namespace viruraz
