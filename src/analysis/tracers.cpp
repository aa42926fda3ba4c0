// Tracers carried by Heun's step between the two stored time levels,
//   x* = x + dt·uⁿ(x),   x ← x + dt/2·(uⁿ(x) + uⁿ⁺¹(x*)),
// a uniform flow moving a particle by exactly u·dt and a rotation keeping its radius to second
// order in dt. The seam needs no care: positions are Cartesian, and the angle is taken in
// [0, 2π) only to find the ray.
#include "analysis/tracers.hpp"

#include "analysis/probe.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace viruraz {

GridLocator::GridLocator(const State& s)
    : nx_(s.nx), ny_(s.ny), dtheta_(2 * std::numbers::pi / (s.nx - 1)) {
    for (int i = 1; i <= s.ny; ++i)
        radius_.push_back(std::hypot(s.x(i, 1), s.y(i, 1)));
    dr1_ = radius_[1] - radius_[0];
    // The growth ratio from the first two spacings; a grid of equal spacings has none to take
    // the logarithm of.
    if (ny_ >= 3)
        gr_ = (radius_[2] - radius_[1]) / dr1_;
    if (std::fabs(gr_ - 1) < 1e-9)
        gr_ = 1;
    lngr_ = std::log(gr_);
}

GridCell GridLocator::locate(double x, double y) const {
    GridCell c;
    // Ray: θ in [0, 2π) in steps of Δθ from ray 1, as the probe counts it.
    double theta = std::atan2(y, x);
    if (theta < 0)
        theta += 2 * std::numbers::pi;
    const double q = theta / dtheta_;
    c.j            = std::clamp(int(std::floor(q)) + 1, 1, nx_ - 1);
    c.s            = std::clamp(q - (c.j - 1), 0.0, 1.0);

    // Ring: i − 1 = ln(1 + (r − r₁)(gr − 1)/Δr₁)/ln gr, or (r − r₁)/Δr₁ for equal spacings.
    const double r  = std::hypot(x, y);
    const double d  = r - radius_.front();
    double e        = gr_ == 1 ? d / dr1_ : std::log1p(d * (gr_ - 1) / dr1_) / lngr_;
    e               = std::clamp(std::isfinite(e) ? e : 0.0, 0.0, double(ny_));
    int i           = std::clamp(int(e) + 1, 1, ny_ - 1);
    const auto ring = [&](int k) { return radius_[std::size_t(k - 1)]; };
    while (i > 1 && r < ring(i)) // rounding of the logarithm, a ring either way at most
        --i;
    while (i < ny_ - 1 && r >= ring(i + 1))
        ++i;
    c.i = i;
    c.t = std::clamp((r - ring(i)) / (ring(i + 1) - ring(i)), 0.0, 1.0);
    return c;
}

std::vector<DyeSource> dye_sources() {
    std::vector<DyeSource> out;
    for (const double deg : {95.0, 265.0}) {
        const double theta = deg * std::numbers::pi / 180;
        out.push_back({0.55 * std::cos(theta), 0.55 * std::sin(theta)});
    }
    for (const double y : {-1.0, -0.6, -0.2, 0.2, 0.6, 1.0})
        out.push_back({-2, y});
    return out;
}

Tracers::Tracers(const State& s, std::vector<DyeSource> sources, std::size_t most)
    : grid_(s), sources_(std::move(sources)), ring_(std::max<std::size_t>(most, 1)) {}

void Tracers::add(const Tracer& p) {
    if (count_ == ring_.size()) { // full: the oldest gives way
        first_ = (first_ + 1) % ring_.size();
        --count_;
    }
    at(count_) = p;
    ++count_;
}

void Tracers::release(double t) {
    for (const DyeSource& src : sources_)
        add({src.x, src.y, t});
}

void Tracers::keep_off_wall(double& x, double& y) const {
    const double r = std::hypot(x, y);
    if (r >= grid_.nearest())
        return;
    if (r == 0) { // no ray to go back along: the one of θ = 0
        x = grid_.nearest();
        y = 0;
        return;
    }
    x = x * (grid_.nearest() / r);
    y = y * (grid_.nearest() / r);
}

namespace {

// The velocity (u, v) at (x, y), blended in its cell.
template <class F>
std::pair<double, double> velocity(const GridLocator& g, const F& u, const F& v, double x,
                                   double y) {
    const GridCell c = g.locate(x, y);
    return {cell_blend(u, c.i, c.j, c.s, c.t), cell_blend(v, c.i, c.j, c.s, c.t)};
}

} // namespace

void Tracers::carry(const Node& u0, const Node& v0, const NodeV& u1, const NodeV& v1, double dt) {
    const double rout = grid_.outer();
    std::size_t kept  = 0;
    for (std::size_t k = 0; k < count_; ++k) {
        Tracer p = at(k);
        // x* = x + dt·uⁿ(x): the predictor, kept off the wall; one beyond the outer ring has left.
        const auto [ua, va] = velocity(grid_, u0, v0, p.x, p.y);
        double xs           = p.x + dt * ua;
        double ys           = p.y + dt * va;
        if (!(std::hypot(xs, ys) <= rout))
            continue;
        keep_off_wall(xs, ys);
        // x ← x + dt/2·(uⁿ(x) + uⁿ⁺¹(x*))
        const auto [ub, vb] = velocity(grid_, u1, v1, xs, ys);
        p.x                 = p.x + 0.5 * dt * (ua + ub);
        p.y                 = p.y + 0.5 * dt * (va + vb);
        if (!(std::hypot(p.x, p.y) <= rout)) // beyond the outer ring, or no number at all
            continue;
        keep_off_wall(p.x, p.y);
        at(kept) = p; // kept ≤ k: never a particle not carried yet
        ++kept;
    }
    count_ = kept;
}

void Tracers::advance(const State& s) {
    if (s.dt != dt_) { // releases every kReleaseInterval of time, at least every step
        dt_    = s.dt;
        every_ = std::max(1LL, std::llround(kReleaseInterval / s.dt));
    }
    carry(s.uo, s.vo, s.u, s.v, s.dt);
    if (steps_ % every_ == 0)
        release(s.t);
    ++steps_;
}

} // namespace viruraz
