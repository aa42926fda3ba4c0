// Force coefficients and the wall distribution. On the wall ring the outward normal at ray j
// is n = (x, y)/R and the counter-clockwise tangent t = (−y, x)/R, so with ds = R·Δθ:
//   Fx = Σ (−p·x − τ_w·y)·Δθ,   Fy = Σ (−p·y + τ_w·x)·Δθ,   j = 1..nx−1 (ray nx is ray 1).
// The sum is the trapezoidal rule of a periodic integrand, exact for p = a + b·x + c·y; the
// moment likewise, M = Σ R²·τ_w·Δθ.
#include "analysis/forces.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace viruraz {

// Length of (a, b); the grid's coordinates are far from overflow, so no std::hypot.
static double length(double a, double b) { return std::sqrt(a * a + b * b); }

double wall_shear(const State& s, int j) {
    const double R    = length(s.x(1, j), s.y(1, j));
    const double cosq = s.x(1, j) / R; // cos θ of the ray
    const double sinq = s.y(1, j) / R;
    // Distances along the ray from ring 1 to ring 2 and from ring 2 to ring 3.
    const double h1 = length(s.x(2, j) - s.x(1, j), s.y(2, j) - s.y(1, j));
    const double h2 = length(s.x(3, j) - s.x(2, j), s.y(3, j) - s.y(2, j));
    // u_θ on rings 1..3
    const double f1 = -s.u(1, j) * sinq + s.v(1, j) * cosq;
    const double f2 = -s.u(2, j) * sinq + s.v(2, j) * cosq;
    const double f3 = -s.u(3, j) * sinq + s.v(3, j) * cosq;
    // f'(r₁) of the parabola through the three rings:
    //   −(2h₁ + h₂)/(h₁(h₁ + h₂))·f₁ + (h₁ + h₂)/(h₁h₂)·f₂ − h₁/(h₂(h₁ + h₂))·f₃
    const double dfdr = -(2 * h1 + h2) / (h1 * (h1 + h2)) * f1 + (h1 + h2) / (h1 * h2) * f2
                        - h1 / (h2 * (h1 + h2)) * f3;
    if (f1 == 0) // the wall at rest
        return s.rei * dfdr;
    return s.rei * (dfdr - f1 / R);
}

Forces forces(const State& s, std::span<double> shear) {
    const double dtheta = 2 * std::numbers::pi / (s.nx - 1); // Δθ
    double fxp = 0, fyp = 0, fxf = 0, fyf = 0, m = 0;
    // Fx = Σ (−p·x − τ_w·y)·Δθ,  Fy = Σ (−p·y + τ_w·x)·Δθ
    for (int j = 1; j <= s.nx - 1; ++j) {
        const double p   = s.p(1, j);
        const double tau = wall_shear(s, j);
        if (!shear.empty())
            shear[std::size_t(j - 1)] = tau;
        fxp -= p * s.x(1, j);
        fyp -= p * s.y(1, j);
        fxf -= tau * s.y(1, j);
        fyf += tau * s.x(1, j);
        m += tau * (s.x(1, j) * s.x(1, j) + s.y(1, j) * s.y(1, j)); // R²·τ_w
    }
    Forces f;
    f.cd_pressure = 2 * fxp * dtheta;
    f.cl_pressure = 2 * fyp * dtheta;
    f.cd_friction = 2 * fxf * dtheta;
    f.cl_friction = 2 * fyf * dtheta;
    f.cd          = f.cd_pressure + f.cd_friction;
    f.cl          = f.cl_pressure + f.cl_friction;
    f.cm          = 2 * m * dtheta;
    return f;
}

int reference_ray(const State& s) { return 1 + (s.nx - 1) / 2; }

double reference_pressure(const State& s) { return s.p(s.ny, reference_ray(s)); }

double ray_angle_deg(const State& s, int j) {
    const double q = std::atan2(s.y(1, j), s.x(1, j)) * (180 / std::numbers::pi);
    return q < 0 ? q + 360 : q;
}

WallProfile wall_profile(const State& s) {
    WallProfile w;
    const double pref = reference_pressure(s);
    for (int j = 1; j <= s.nx - 1; ++j) {
        w.angle_deg.push_back(ray_angle_deg(s, j));
        w.cp.push_back(2 * (s.p(1, j) - pref));
        w.shear.push_back(wall_shear(s, j));
    }
    return w;
}

// First change of sign from `attached` (−1 or +1) to the other, along the order of `k`, or
// nothing. The angle of the crossing is interpolated linearly between the two rays.
static std::optional<double> first_reversal(std::span<const double> angle,
                                            std::span<const double> shear,
                                            const std::vector<std::size_t>& k, double attached) {
    bool seen_attached = false;
    for (std::size_t n = 0; n + 1 < k.size(); ++n) {
        const double a = attached * shear[k[n]], b = attached * shear[k[n + 1]];
        if (a > 0)
            seen_attached = true;
        if (seen_attached && a > 0 && b <= 0) {
            const double qa = angle[k[n]], qb = angle[k[n + 1]];
            return qa + (qb - qa) * a / (a - b);
        }
    }
    return std::nullopt;
}

Separation separation(std::span<const double> angle_deg, std::span<const double> shear) {
    // Upper half from the front (180°) to the rear (0°), lower half from 180° to 360°; the
    // rays at 0° and 180° themselves are stagnation points and belong to neither half.
    std::vector<std::size_t> upper, lower;
    for (std::size_t n = 0; n < angle_deg.size(); ++n) {
        if (angle_deg[n] > 0 && angle_deg[n] < 180)
            upper.push_back(n);
        else if (angle_deg[n] > 180 && angle_deg[n] < 360)
            lower.push_back(n);
    }
    std::sort(upper.begin(), upper.end(),
              [&](std::size_t a, std::size_t b) { return angle_deg[a] > angle_deg[b]; });
    std::sort(lower.begin(), lower.end(),
              [&](std::size_t a, std::size_t b) { return angle_deg[a] < angle_deg[b]; });
    Separation sep;
    // Attached flow runs clockwise on the upper half (τ_w < 0), counter-clockwise below.
    sep.upper = first_reversal(angle_deg, shear, upper, -1);
    if (const auto q = first_reversal(angle_deg, shear, lower, +1))
        sep.lower = 360 - *q;
    return sep;
}

} // namespace viruraz
