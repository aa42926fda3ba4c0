// Forces on the cylinder and the distribution of pressure and shear along its wall, per unit
// span, with ρ = 1, U = 1, D = 1 (so Cd = 2·Fx, Cl = 2·Fy and Cp = 2·(p − p_ref)):
//   F = ∮ (−p·n + τ_w·t) ds over the wall ring i = 1, τ_w = (1/Re)·(∂u_θ/∂r − u_θ/r),
// n the outward normal, t the counter-clockwise tangent, ds = R·Δθ on rays j = 1..nx−1; and the
// moment about the axis M = ∮ R·τ_w ds (the pressure, normal to the wall, has no arm), as the
// coefficient Cm = M/(½ρU²D²) = 2·M, positive counter-clockwise. A cylinder turning
// counter-clockwise is braked by the fluid: Cm < 0.
#pragma once

#include "state/state.hpp"

#include <optional>
#include <span>
#include <vector>

namespace viruraz {

struct Forces {
    double cd = 0, cl = 0;                   // drag and lift coefficients, both parts
    double cd_pressure = 0, cd_friction = 0; // drag from the wall pressure and the wall shear
    double cl_pressure = 0, cl_friction = 0; // lift likewise
    double cm = 0; // moment of the wall shear about the axis, counter-clockwise
};

// Checkpoints (state/archive.hpp) write and read the coefficients in this order.
template <class A> void archive(A& a, Forces& f) {
    a(f.cd, f.cl, f.cd_pressure, f.cd_friction, f.cl_pressure, f.cl_friction, f.cm);
}

// Force coefficients from the wall pressure p(1, j) and the wall shear of every ray; the wall
// shear of rays 1..nx−1 is also written into `shear` when it is given (size nx − 1).
Forces forces(const State& s, std::span<double> shear = {});

// Wall shear stress τ_w = (1/Re)·(∂u_θ/∂r − u_θ/r) at ray j, with u_θ = −u·sin θ + v·cos θ and
// the derivative taken by the second-order one-sided difference over rings 1, 2 and 3 at their
// own (stretched) spacing. On a wall at rest u_θ = 0 and τ_w = (1/Re)·∂u_θ/∂r; on a turning wall
// the second term takes out the shear-free rigid rotation u_θ ∝ r. Positive where the flow next
// to the wall runs counter-clockwise faster than the wall.
double wall_shear(const State& s, int j);

// The free-stream reference of the pressure coefficient: the outer-ring node farthest upstream,
// ray 1 + (nx − 1)/2 (integer division), which lies on the −x axis when nx is odd.
int reference_ray(const State& s);
double reference_pressure(const State& s); // p(ny, reference_ray)

// Angle of ray j in degrees counter-clockwise from the rear stagnation point (+x axis).
double ray_angle_deg(const State& s, int j);

// The wall distribution at rays j = 1..nx−1.
struct WallProfile {
    std::vector<double> angle_deg; // counter-clockwise from the rear stagnation point
    std::vector<double> cp;        // 2·(p(1, j) − p_ref)
    std::vector<double> shear;     // τ_w
};
WallProfile wall_profile(const State& s);

// Separation on each half of the wall, in degrees from the rear stagnation point: where the
// wall shear, followed from the front towards the rear, changes from the sign of attached flow
// to the sign of reversed flow (negative to positive on the upper half, y > 0, and positive to
// negative on the lower), the crossing interpolated linearly. Nothing when the flow stays
// attached on that half. angle_deg rises from 0 to below 360, as in WallProfile.
struct Separation {
    std::optional<double> upper, lower;
};
Separation separation(std::span<const double> angle_deg, std::span<const double> shear);

} // namespace viruraz
