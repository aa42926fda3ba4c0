// The recirculation length L/D from u on the downstream axis, r the distance from the centre:
//   L = r* − r₁, u(r*) = 0 between the outermost node with u < 0 and the node after it.
#include "analysis/wake.hpp"

#include <cmath>

namespace viruraz {

std::vector<double> axis_radii(const State& s) {
    std::vector<double> r;
    for (int i = 1; i <= s.ny; ++i)
        r.push_back(std::hypot(s.x(i, 1), s.y(i, 1)));
    return r;
}

std::vector<double> axis_velocity(const State& s) {
    std::vector<double> u;
    for (int i = 1; i <= s.ny; ++i)
        u.push_back(s.u(i, 1));
    return u;
}

std::optional<double> recirculation_length(std::span<const double> r, std::span<const double> u) {
    std::size_t last = u.size(); // outermost node with u < 0
    for (std::size_t n = 0; n < u.size(); ++n)
        if (u[n] < 0)
            last = n;
    if (last == u.size())
        return 0.0;
    if (last + 1 == u.size())
        return std::nullopt;
    const double ua = u[last], ub = u[last + 1];
    const double rs = r[last] + (r[last + 1] - r[last]) * (-ua) / (ub - ua); // r*
    return rs - r[0];
}

} // namespace viruraz
