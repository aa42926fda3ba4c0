// Boundary rules of the velocity and the pressure. Each pass runs to its end before the next,
// so the seam pass, coming last, decides the corners of the seam (docs/method.md, "Boundary
// rules").
#include "solver/navi_kernel.hpp"
#include "solver/solver.hpp"

#include <cmath>
#include <numbers>

namespace viruraz {

double wall_speed(const State& s, double t) {
    double A = s.spin;
    if (s.kick && t > kKickStart && t < kKickEnd)
        A += kKickSpin * std::sin(std::numbers::pi * (t - kKickStart) / kKickLength);
    return A;
}

double wall_pressure_slope(const State& s, double A) {
    if (A == 0)
        return 0;
    // Ray 1 lies on the +x axis: x(i, 1) is the radius r_i of ring i.
    const double R    = s.x(1, 1);
    const double reta = 0.5 * (-3 * s.x(1, 1) + 4 * s.x(2, 1) - s.x(3, 1)); // r_η at the wall
    return A * A / R * reta;
}

void boundv(State& s) {
    const int nx = s.nx, ny = s.ny;
    // Outer ring: uniform stream (s.stream = 1); ghost row mirrors row ny−1 (u even, v odd
    // about v = 0).
    for (int j = 1; j <= nx; ++j) {
        s.u(ny + 1, j) = s.u(ny - 1, j);
        s.v(ny + 1, j) = -s.v(ny - 1, j);
        s.u(ny, j)     = s.stream;
        s.v(ny, j)     = 0;
    }
    const double A = wall_speed(s, s.t);
    if (A == 0) {
        // Wall at rest: no slip; ghost row i = 0 is the linear extrapolation through 0.
        for (int j = 1; j <= nx; ++j) {
            s.u(1, j) = 0;
            s.v(1, j) = 0;
            s.u(0, j) = -s.u(2, j);
            s.v(0, j) = -s.v(2, j);
        }
    } else {
        // Turning wall: (u, v) = A·(−sin θ, cos θ) with (cos θ, sin θ) = (x, y)/R, the grid's
        // own values on ray j; ghost row i = 0 is the linear extrapolation through them.
        const double R = s.x(1, 1);
        for (int j = 1; j <= nx; ++j) {
            const double uw = -A * (s.y(1, j) / R);
            const double vw = A * (s.x(1, j) / R);
            s.u(1, j)       = uw;
            s.v(1, j)       = vw;
            s.u(0, j)       = 2 * uw - s.u(2, j);
            s.v(0, j)       = 2 * vw - s.v(2, j);
        }
    }
    // Periodic seam: column 1 is column nx; ghost columns 0, nx+1, nx+2 are nx−1, 2, 3.
    for (int i = 1; i <= ny; ++i) {
        s.u(i, 0)      = s.u(i, nx - 1);
        s.v(i, 0)      = s.v(i, nx - 1);
        s.u(i, 1)      = s.u(i, nx);
        s.v(i, 1)      = s.v(i, nx);
        s.u(i, nx + 1) = s.u(i, 2);
        s.v(i, nx + 1) = s.v(i, 2);
        s.u(i, nx + 2) = s.u(i, 3);
        s.v(i, nx + 2) = s.v(i, 3);
    }
}

void boundv_field(NodeV& f, const State& s, VelocityComponent which) {
    // The rules of boundv for one component, in the same order.
    const int nx = s.nx, ny = s.ny;
    const bool is_u = which == VelocityComponent::u;
    for (int j = 1; j <= nx; ++j) {
        f(ny + 1, j) = is_u ? f(ny - 1, j) : -f(ny - 1, j);
        f(ny, j)     = is_u ? s.stream : 0;
    }
    const double A = wall_speed(s, s.t);
    if (A == 0) {
        for (int j = 1; j <= nx; ++j) {
            f(1, j) = 0;
            f(0, j) = -f(2, j);
        }
    } else {
        const double R = s.x(1, 1);
        for (int j = 1; j <= nx; ++j) {
            const double w = is_u ? -A * (s.y(1, j) / R) : A * (s.x(1, j) / R);
            f(1, j)        = w;
            f(0, j)        = 2 * w - f(2, j);
        }
    }
    for (int i = 1; i <= ny; ++i) {
        f(i, 0)      = f(i, nx - 1);
        f(i, 1)      = f(i, nx);
        f(i, nx + 1) = f(i, 2);
        f(i, nx + 2) = f(i, 3);
    }
}

void boundp(State& s) {
    const int nx = s.nx, ny = s.ny;
    // ∂p/∂η by the second-order one-sided difference: −3·p₁ + 4·p₂ − p₃ = 2·g at the wall
    // (g = 0 at rest, the centripetal rise when it turns), 3·p_ny − 4·p_ny−1 + p_ny−2 = 0
    // outside.
    const double g = wall_pressure_slope(s, wall_speed(s, s.t));
    if (g == 0)
        for (int j = 1; j <= nx; ++j) {
            s.p(1, j)  = (4 * s.p(2, j) - s.p(3, j)) / 3;
            s.p(ny, j) = (4 * s.p(ny - 1, j) - s.p(ny - 2, j)) / 3;
        }
    else
        for (int j = 1; j <= nx; ++j) {
            s.p(1, j)  = (4 * s.p(2, j) - s.p(3, j) - 2 * g) / 3;
            s.p(ny, j) = (4 * s.p(ny - 1, j) - s.p(ny - 2, j)) / 3;
        }
    // Periodic seam.
    for (int i = 1; i <= ny; ++i) {
        s.p(i, 1)      = s.p(i, nx);
        s.p(i, nx + 1) = s.p(i, 2);
    }
}

} // namespace viruraz
