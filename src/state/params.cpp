// The run parameters from the window's texts, and their checks against the accepted ranges; the
// radius of the grid's rings, which the check of gr and the grid share.
#include "state/params.hpp"

#include <cmath>

namespace viruraz {

Params params_from(const ParamTexts& texts) {
    Params prm;
    prm.nx    = count_from(num_prefix(texts.text1));
    prm.ny    = count_from(num_prefix(texts.text2));
    prm.re    = num_prefix(texts.text3);
    prm.dt    = num_prefix(texts.text4);
    prm.nstep = count_from(num_prefix(texts.text5));
    prm.gr    = num_prefix(texts.text7);
    return prm;
}

std::string not_a_count(std::string_view name, long long lo, long long hi, std::string_view shown) {
    return std::string(name) + " must be a whole number from " + std::to_string(lo) + " to "
           + std::to_string(hi) + " (it is " + std::string(shown) + ")";
}

std::string not_positive(std::string_view name) {
    return std::string(name) + " must be a finite number greater than 0";
}

std::string too_small(std::string_view name) {
    return std::string(name) + " must be a finite number from 1e-300 up";
}

double ring_radius(int i, double gr) {
    if (gr == 1)
        return 0.5 + 0.005 * (i - 1); // the limit of the series formula
    // Evaluated as written: the power, 1 minus it, times 0.005, over (1 − gr), plus 0.5.
    return 0.5 + 0.005 * (1 - std::pow(gr, i - 1)) / (1 - gr);
}

std::optional<std::string> invalid_params(const Params& prm) {
    if (prm.nx < kNxMin || prm.nx > kNxMax)
        return not_a_count("nx", kNxMin, kNxMax, std::to_string(prm.nx));
    if (prm.ny < kNyMin || prm.ny > kNyMax)
        return not_a_count("ny", kNyMin, kNyMax, std::to_string(prm.ny));
    if (!std::isfinite(prm.re) || prm.re <= 0)
        return not_positive("re");
    if (prm.re < kSmallestRate)
        return too_small("re");
    if (!std::isfinite(prm.dt) || prm.dt <= 0)
        return not_positive("dt");
    if (prm.dt < kSmallestRate)
        return too_small("dt");
    if (!std::isfinite(prm.gr) || prm.gr <= 0)
        return not_positive("gr");
    if (!(std::abs(prm.spin) <= kMostSpin))
        return "spin must be a finite number from " + shortest_text(-kMostSpin) + " to "
               + shortest_text(kMostSpin);
    // The rings must each lie beyond the one before (a tiny ratio makes them coincide) and end
    // within kLargestRadius (a large one makes them overflow), or the metrics of the grid are no
    // numbers.
    double before = 0.5;
    for (int i = 2; i <= prm.ny; ++i) {
        const double r = ring_radius(i, prm.gr);
        if (!(r > before) || !(r <= kLargestRadius))
            return no_grid("gr", prm.gr, prm.ny);
        before = r;
    }
    return std::nullopt;
}

std::string no_grid(std::string_view name, double gr, int ny) {
    return std::string(name) + " = " + shortest_text(gr) + " gives no grid of " + std::to_string(ny)
           + " rings: each ring must lie beyond the one before and the outer one within a radius "
             "of 1e+100";
}

} // namespace viruraz
