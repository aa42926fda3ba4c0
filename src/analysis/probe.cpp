// Locating a point on the O-grid and interpolating there:
//   f = (1−s)(1−t)·f(i, j) + s(1−t)·f(i, j+1) + (1−s)t·f(i+1, j) + s·t·f(i+1, j+1),
// s = (θ − θ_j)/Δθ, t = (r − r_i)/(r_i+1 − r_i); a probe on a node returns the node's values.
#include "analysis/probe.hpp"

#include "state/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numbers>
#include <vector>

namespace viruraz {

// The text between the blanks around it.
static std::string trimmed(std::string_view text) {
    const auto a = text.find_first_not_of(" \t");
    if (a == std::string_view::npos)
        return {};
    const auto b = text.find_last_not_of(" \t");
    return std::string(text.substr(a, b - a + 1));
}

Result<ProbePoint> probe_point(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
        return failure(fmt::format("probe \"{}\": expected two numbers X,Y", text));
    const std::string xs = trimmed(text.substr(0, comma)), ys = trimmed(text.substr(comma + 1));
    const auto x = decimal_number(xs);
    const auto y = decimal_number(ys);
    if (!x || !y)
        return failure(
            fmt::format("probe \"{}\": X and Y must be finite numbers, as in 2.5,-0.5", text));
    return ProbePoint{*x, *y, fmt::format("x{}_y{}", xs, ys)};
}

Result<Probe> make_probe(const State& s, const ProbePoint& pt) {
    return make_probe(s, pt.x, pt.y, pt.name);
}

Result<Probe> make_probe(const State& s, std::string_view text) {
    const auto pt = probe_point(text);
    if (!pt)
        return failure(pt.error());
    return make_probe(s, *pt);
}

Result<Probe> make_probe(const State& s, double x, double y, std::string name) {
    if (name.empty())
        name = fmt::format("x{}_y{}", x, y);
    if (!std::isfinite(x) || !std::isfinite(y))
        return failure(fmt::format("probe {}: the point must have finite coordinates", name));
    const std::string at = fmt::format("{:g},{:g}", x, y); // the point, as it is named
    const double r       = std::hypot(x, y);
    const double rwall   = std::hypot(s.x(1, 1), s.y(1, 1));
    const double rout    = std::hypot(s.x(s.ny, 1), s.y(s.ny, 1));
    const double slack   = 1e-12 * rout; // rounding of a point given on the wall or outer ring
    if (r < rwall - slack)
        return failure(fmt::format(
            "probe {}: the point lies inside the cylinder (distance {:.6g} from the centre, "
            "the wall is at {:.6g})",
            at, r, rwall));
    if (r > rout + slack)
        return failure(fmt::format(
            "probe {}: the point lies outside the grid (distance {:.6g} from the centre, "
            "the outer ring is at {:.6g})",
            at, r, rout));

    Probe pr;
    pr.name = std::move(name);
    pr.x    = x;
    pr.y    = y;
    // Ring: the last ring at or inside r, leaving room for ring i + 1.
    std::vector<double> radius;
    for (int i = 1; i <= s.ny; ++i)
        radius.push_back(std::hypot(s.x(i, 1), s.y(i, 1)));
    const auto above = std::upper_bound(radius.begin(), radius.end(), r);
    pr.i             = std::clamp(int(above - radius.begin()), 1, s.ny - 1);
    pr.t = std::clamp((r - radius[pr.i - 1]) / (radius[pr.i] - radius[pr.i - 1]), 0.0, 1.0);
    // Ray: θ in [0, 2π), counted in steps of Δθ from ray 1.
    const double dtheta = 2 * std::numbers::pi / (s.nx - 1);
    double theta        = std::atan2(y, x);
    if (theta < 0)
        theta += 2 * std::numbers::pi;
    const double q = theta / dtheta;
    pr.j           = std::clamp(int(std::floor(q)) + 1, 1, s.nx - 1);
    pr.s           = std::clamp(q - (pr.j - 1), 0.0, 1.0);
    return pr;
}

// f = (1−s)(1−t)·f(i, j) + s(1−t)·f(i, j+1) + (1−s)t·f(i+1, j) + s·t·f(i+1, j+1)
template <class F> static double blend(const F& f, const Probe& pr) {
    return cell_blend(f, pr.i, pr.j, pr.s, pr.t);
}

ProbeValue probe(const State& s, const Probe& pr) {
    return {blend(s.u, pr), blend(s.v, pr), blend(s.p, pr)};
}

double probe_node(const Node& f, const Probe& pr) { return blend(f, pr); }

} // namespace viruraz
