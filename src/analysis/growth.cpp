// The envelope of the smoothed lift and the line of Landau's model through its slopes.
#include "analysis/growth.hpp"

#include "analysis/shedding.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace viruraz {

namespace {

struct Extremum {
    double t, value;
};

// Extrema of the smoothed samples f (sample k at time t0 + k·h), each the largest (smallest)
// within q samples either way, so that what is left of the pressure wiggle makes none near the
// flat top of a small oscillation; maxima and minima alternate (of two alike in a row the more
// extreme stays). Each is the vertex of the parabola through its sample and the two beside it.
std::vector<Extremum> extrema(const std::vector<double>& f, double t0, double h, std::size_t q) {
    std::vector<Extremum> e;
    int last_kind = 0; // +1 maximum, −1 minimum
    for (std::size_t k = q; k + q < f.size(); ++k) {
        const double a = f[k - 1], b = f[k], c = f[k + 1];
        int kind = b > a && b >= c ? 1 : b < a && b <= c ? -1 : 0;
        for (std::size_t m = k - q; kind != 0 && m <= k + q; ++m)
            if (kind * (f[m] - b) > 0)
                kind = 0;
        if (kind == 0 || a - 2 * b + c == 0)
            continue;
        // f(k + δ) = b + ½(c − a)·δ + ½(a − 2b + c)·δ², at its vertex δ = ½(a − c)/(a − 2b + c)
        const double delta = 0.5 * (a - c) / (a - 2 * b + c);
        const Extremum x{t0 + (double(k) + delta) * h, b - 0.25 * (a - c) * delta};
        if (kind == last_kind) {
            if (kind * (x.value - e.back().value) > 0)
                e.back() = x;
            continue;
        }
        e.push_back(x);
        last_kind = kind;
    }
    return e;
}

} // namespace

std::optional<Growth> lift_growth(std::span<const double> t, std::span<const double> cl,
                                  const GrowthOptions& opt) {
    const int w = opt.smooth_width;
    if (t.size() < 2 || t.size() != cl.size())
        return std::nullopt;
    const double h              = t[1] - t[0];
    const std::vector<double> f = smooth(cl, w);
    // Smoothed sample k stands for the input sample k + w − 1.
    const auto q                  = std::size_t(std::max(1.0, opt.least_half_period / h));
    const std::vector<Extremum> e = extrema(f, t[0] + (w - 1) * h, h, q);
    const auto least_extrema =
        std::size_t(opt.skip_half_cycles) + std::size_t(opt.min_points) + std::size_t(3);
    if (e.size() < least_extrema)
        return std::nullopt;

    // The envelope: A = half peak-to-peak between neighbouring extrema, at their midpoint in
    // time, after the skipped half cycles; divided by the filter's gain at the mean period.
    const std::size_t first = std::size_t(opt.skip_half_cycles);
    const double period     = 2 * (e.back().t - e[first].t) / double(e.size() - 1 - first);
    const double gain       = smooth_gain(w, period / h);
    std::vector<double> tc, A;
    for (std::size_t m = first; m + 1 < e.size(); ++m) {
        tc.push_back(0.5 * (e[m].t + e[m + 1].t));
        A.push_back(0.5 * std::fabs(e[m + 1].value - e[m].value) / gain);
    }
    // A growing envelope is fitted from where its first transient (what the start or a kick
    // left, decaying) has passed, `skip` half cycles after its least value, to where it reaches
    // fit_below of its largest if it saturates, else to its end, with ℓ taking up the slowing
    // of its growth on the way to saturation; a shrinking one over all of it, as a straight
    // line of ln A (ℓ = 0: far below saturation A² tells nothing of it).
    const bool saturated = A.size() > 4 && std::fabs(A.back() - A[A.size() - 5]) <= 0.01 * A.back();
    const auto least     = std::min_element(A.begin(), A.end());
    const auto most      = std::max_element(A.begin(), A.end());
    const bool grows     = A.back() > A.front() && least < most;
    const double Amax    = *most;
    std::size_t m0 = 1, m1 = A.size() - 1; // slopes at m0 ≤ m < m1
    if (grows) {
        m0 = std::size_t(least - A.begin()) + first + 1;
        if (saturated)
            for (m1 = m0; m1 + 1 < A.size() && A[m1] <= opt.fit_below * Amax; ++m1) {
            }
    }

    // d(ln A)/dt over a whole cycle: the line d(ln A)/dt = σ − ℓ·A² by least squares.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    Growth g;
    for (std::size_t m = m0; m < m1; ++m) {
        if (A[m - 1] <= 0 || A[m + 1] <= 0)
            continue;
        const double slope = (std::log(A[m + 1]) - std::log(A[m - 1])) / (tc[m + 1] - tc[m - 1]);
        const double x     = A[m] * A[m];
        if (n == 0)
            g.t_from = tc[m];
        g.t_to = tc[m];
        n += 1;
        sx += x;
        sy += slope;
        sxx += x * x;
        sxy += x * slope;
    }
    if (n < opt.min_points)
        return std::nullopt;
    g.points         = int(n);
    const double var = n * sxx - sx * sx;
    g.ell   = (grows || saturated) && var > 0.01 * n * sxx ? -(n * sxy - sx * sy) / var : 0;
    g.sigma = (sy + g.ell * sx) / n;
    // Midpoints of neighbouring half amplitudes lie half a period apart.
    std::size_t k0 = 0, k1 = 0;
    for (std::size_t m = 0; m < tc.size(); ++m) {
        if (tc[m] == g.t_from)
            k0 = m;
        if (tc[m] == g.t_to)
            k1 = m;
    }
    g.st          = k1 > k0 ? double(k1 - k0) / (2 * (tc[k1] - tc[k0])) : 1 / period;
    g.amplitude   = A.back();
    g.amplitude_t = tc.back();
    g.saturated   = A.size() > 4 && std::fabs(A.back() - A[A.size() - 5]) <= 0.01 * A.back();
    return g;
}

} // namespace viruraz
