// O-grid generation: ny rings of nx nodes, ring 1 on the wall r = 0.5, radial spacing growing
// geometrically from 0.005 by the ratio gr; ray j at θ = (j − 1)·2π/(nx − 1) from +x
// (docs/method.md, "The O-grid").
#include "grid/grid.hpp"

#include <cmath>

namespace viruraz {

// The rings' radii come from ring_radius (state/params.hpp), which the check of gr shares.
void grid(State& s, double gr) {
    const double pi     = 4 * std::atan(1.0);
    const double dtheta = (pi * 2) / (s.nx - 1); // Δθ
    // r_i = 0.5 + 0.005·(1 − grⁱ⁻¹)/(1 − gr),  x = r_i·cos θ_j,  y = r_i·sin θ_j
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j) {
            const double r     = ring_radius(i, gr);
            const double theta = (j - 1) * dtheta;
            s.x(i, j)          = std::cos(theta) * r;
            s.y(i, j)          = std::sin(theta) * r;
        }
}

} // namespace viruraz
