// States for the measurement tests: the default grid with a flow laid over it by a formula.
#pragma once

#include "common/default_state.hpp"

#include <cmath>
#include <memory>
#include <numbers>

namespace viruraz::testing {

// A state as the window sets it up: the grid and its metrics, the flow at rest.
inline std::unique_ptr<State> grid_state(const Params& prm = {}) { return make_state(prm); }

// Sets u, v, p = f(x, y) at every node i = 1..ny, j = 1..nx and fills the ghost columns
// 0, nx+1, nx+2 as the seam rules do.
template <class F> void lay_flow(State& s, F f) {
    for (int i = 1; i <= s.ny; ++i) {
        for (int j = 1; j <= s.nx; ++j) {
            const auto [u, v, p] = f(s.x(i, j), s.y(i, j));
            s.u(i, j)            = u;
            s.v(i, j)            = v;
            s.p(i, j)            = p;
        }
        for (const auto& [ghost, from] : {std::pair{0, s.nx - 1}, {s.nx + 1, 2}, {s.nx + 2, 3}}) {
            s.u(i, ghost) = s.u(i, from);
            s.v(i, ghost) = s.v(i, from);
        }
        s.p(i, s.nx + 1) = s.p(i, 2);
    }
}

struct Flow {
    double u, v, p;
};

// Potential flow past the cylinder of radius 1/2 in a unit stream with circulation Γ
// (counter-clockwise positive), its pressure by Bernoulli with p∞ = 0.
inline Flow potential_flow(double x, double y, double gamma) {
    const double R2 = 0.25;
    const double r2 = x * x + y * y;
    const double r  = std::sqrt(r2);
    const double c = x / r, sn = y / r;
    const double ur = (1 - R2 / r2) * c;                                        // u_r
    const double ut = -(1 + R2 / r2) * sn + gamma / (2 * std::numbers::pi * r); // u_θ
    const double u  = ur * c - ut * sn;
    const double v  = ur * sn + ut * c;
    return {u, v, 0.5 * (1 - u * u - v * v)};
}

} // namespace viruraz::testing
