// Vorticity contours, traced cell by cell like the isobars: for each level, the crossings of
// the level on the four edges of a cell (linear interpolation along the edge) are joined, two
// by two, by straight segments. A cell crossed four times (a saddle) gets both segments.
#include "display/vorticity_plot.hpp"

#include "analysis/vorticity.hpp"
#include "display/display.hpp"
#include "display/screen.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace viruraz {

double vorticity_level(int k) {
    const double w = 0.1 * std::pow(1.3, std::abs(k) - 1);
    return k < 0 ? -w : w;
}

int vorticity_colour_index(int k) {
    const int n = kVorticityLevels;
    if (k < 0)
        return 60 * (n + k) / (n - 1);   // −1 → 60, −n → 0
    return 176 + 74 * (k - 1) / (n - 1); // 1 → 176, n → 250
}

void vorticity_plot(const State& s, Surface& g) {
    const auto w = std::make_unique<Node>(); // ω at every node
    vorticity(s, *w);
    vorticity_contours(s, *w, g);
}

void vorticity_contours(const State& s, const Node& w, Surface& g) {
    const PlotScope scope(g);
    g.clear();
    // Corners of cell (i, j) counter-clockwise in the index plane, the first repeated.
    std::array<double, 5> X{}, Y{}, W{};
    for (int k = -kVorticityLevels; k <= kVorticityLevels; ++k) {
        if (k == 0)
            continue;
        const double level = vorticity_level(k);
        const Colour c     = colour_at(s, vorticity_colour_index(k));
        for (int i = 1; i <= s.ny - 1; ++i)
            for (int j = 1; j <= s.nx - 1; ++j) {
                const int ci[5] = {i, i, i + 1, i + 1, i};
                const int cj[5] = {j, j + 1, j + 1, j, j};
                for (int m = 0; m < 5; ++m) {
                    X[std::size_t(m)] = screen::X(s, ci[m], cj[m]);
                    Y[std::size_t(m)] = screen::Y(s, ci[m], cj[m]);
                    W[std::size_t(m)] = w(ci[m], cj[m]);
                }
                std::array<float, 8> cx{}, cy{}; // crossings found, at most four
                int n = 0;
                for (std::size_t m = 0; m < 4; ++m) {
                    // A strict change of sign along the edge, which keeps W[m+1] − W[m] ≠ 0.
                    if ((level - W[m]) * (level - W[m + 1]) >= 0)
                        continue;
                    const double t     = (level - W[m]) / (W[m + 1] - W[m]);
                    cx[std::size_t(n)] = float(X[m] + t * (X[m + 1] - X[m]));
                    cy[std::size_t(n)] = float(Y[m] + t * (Y[m + 1] - Y[m]));
                    ++n;
                }
                for (int a = 0; a + 1 < n; a += 2)
                    g.line(cx[std::size_t(a)], cy[std::size_t(a)], cx[std::size_t(a + 1)],
                           cy[std::size_t(a + 1)], c);
            }
    }
    screen::rings_outline(s, g, true);
}

} // namespace viruraz
