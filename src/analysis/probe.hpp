// Probes: u, v and p at a point (x, y) of the flow, interpolated inside the grid cell that
// holds it. The cells are bounded by two rings and two rays, so the point is located by its
// polar coordinates and the values are blended bilinearly in (θ, r).
#pragma once

#include "state/result.hpp"
#include "state/state.hpp"

#include <string>
#include <string_view>

namespace viruraz {

// A probe located once on the grid, which never changes: cell (i..i+1, j..j+1) and the
// fractions s (along θ, from ray j) and t (along r, from ring i).
struct Probe {
    std::string name; // "x<X>_y<Y>" with X and Y as the user wrote them
    double x = 0, y = 0;
    int i = 1, j = 1;
    double s = 0, t = 0;
};

struct ProbeValue {
    double u = 0, v = 0, p = 0;
};

// A point as the user wrote it, not yet located.
struct ProbePoint {
    double x = 0, y = 0;
    std::string name; // "x<X>_y<Y>" with X and Y as written
};

// Reads "X,Y": two finite numbers, blanks allowed around them; otherwise says what is wrong,
// naming the text.
Result<ProbePoint> probe_point(std::string_view text);

// Locates a point on the grid; refused, naming the point, when it lies inside the cylinder or
// beyond the outer ring. The text form reads the point first.
Result<Probe> make_probe(const State& s, const ProbePoint& pt);
Result<Probe> make_probe(const State& s, std::string_view text);
Result<Probe> make_probe(const State& s, double x, double y, std::string name = {});

ProbeValue probe(const State& s, const Probe& pr);

// Any node field at the probe, blended with the same weights as u, v and p (ω, for one).
double probe_node(const Node& f, const Probe& pr);

// f at the fractions s (along θ, from ray j) and t (along r, from ring i) of the cell
// (i..i+1, j..j+1), blended as a probe blends:
//   (1−s)(1−t)·f(i, j) + s(1−t)·f(i, j+1) + (1−s)t·f(i+1, j) + s·t·f(i+1, j+1).
template <class F> double cell_blend(const F& f, int i, int j, double s, double t) {
    return (1 - s) * (1 - t) * f(i, j) + s * (1 - t) * f(i, j + 1) + (1 - s) * t * f(i + 1, j)
           + s * t * f(i + 1, j + 1);
}

} // namespace viruraz
