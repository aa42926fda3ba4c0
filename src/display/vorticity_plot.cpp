// Vorticity contours, traced cell by cell like the isobars (display/contour.hpp): the crossings
// of a level on the edges of a cell are joined, two by two, by straight segments.
#include "display/vorticity_plot.hpp"

#include "analysis/vorticity.hpp"
#include "display/contour.hpp"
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

void vorticity_plot(const State& s, const View& v, Surface& g) {
    const auto w = std::make_unique<Node>(); // ω at every node
    vorticity(s, *w);
    vorticity_contours(s, v, *w, g);
}

void vorticity_contours(const Counts& n, const View& v, const Node& w, Surface& g) {
    const PlotScope scope(g);
    g.clear();
    for (int k = -kVorticityLevels; k <= kVorticityLevels; ++k) {
        if (k == 0)
            continue;
        const Colour c = colour_at(v, vorticity_colour_index(k));
        trace_level(
            n, w, vorticity_level(k) * v.wscale, [&](const std::array<Crossing, 4>& cr, int found) {
                // The crossings joined two by two: a saddle, crossed four times, gets both
                // segments.
                std::array<float, 4> cx{}, cy{};
                for (std::size_t m = 0; m < std::size_t(found); ++m) {
                    const Crossing& e = cr[m];
                    const double X1 = screen::X(v, e.i1, e.j1), X2 = screen::X(v, e.i2, e.j2);
                    const double Y1 = screen::Y(v, e.i1, e.j1), Y2 = screen::Y(v, e.i2, e.j2);
                    cx[m] = float(X1 + e.t * (X2 - X1));
                    cy[m] = float(Y1 + e.t * (Y2 - Y1));
                }
                for (std::size_t a = 0; a + 1 < std::size_t(found); a += 2)
                    g.line(cx[a], cy[a], cx[a + 1], cy[a + 1], c);
            });
    }
    screen::rings_outline(n, v, g, true);
}

} // namespace viruraz
