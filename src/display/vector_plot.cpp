// Velocity vector plot: the outline of the grid, then at every node an arrow of 500 twips per
// unit of velocity, coloured by speed through col(⌊250·(speed − vmin)/(vmax − vmin)⌋) (vmin is 0
// but for a fixed colour range), with an outlined head of barbs a quarter of the shaft long, 10°
// either side of it.
#include "display/display.hpp"
#include "display/screen.hpp"

#include <cmath>

namespace viruraz {

void v_vector(const State& s, const View& w, Surface& g) {
    const double pi = 3.141592654; // the arrow geometry's π, within 4e-10 of π: far below a twip
    const PlotScope scope(g);

    g.clear();
    screen::rings_outline(s, w, g, true);
    screen::seam_outline(s, w, g);

    const double delta = pi * 10 / 180; // δ: half the opening of the head, 10°
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j) {
            const double u = s.u(i, j);
            const double v = s.v(i, j);
            if (u == 0 && v == 0)
                continue; // fluid at rest, the wall among it: no arrow
            // The colour index is taken only for an arrow that is drawn: a field wholly at rest
            // has vmax = 0, and 0/0 would give no index at all.
            const double speed = std::sqrt(v * v + u * u); // √(v² + u²)
            const Colour c     = colour_at(w, speed_index(speed - w.vmin, w.vmax - w.vmin));

            // Base at the node, tip 500 twips per unit of velocity away, upward for v > 0.
            const double X  = screen::X(w, i, j);
            const double Y  = screen::Y(w, i, j);
            const double X2 = X + 500 * u;
            const double Y2 = Y - 500 * v;

            // φ: direction of the shaft on the surface, from +X towards +Y (clockwise on the
            // screen). A nearly vertical shaft takes ∓π/2 without the quotient v/u; otherwise
            // a = arctan|v/u| is put into its quadrant, each test that holds overriding the one
            // before, so that v = 0 gives 0 or π.
            double phi = 0;
            if (std::fabs(u) <= 0.0001) {
                phi = v > 0 ? -pi / 2 : pi / 2;
            } else {
                const double a = std::atan(std::fabs(v / u));
                if (v >= 0 && u > 0)
                    phi = -a;
                if (v >= 0 && u < 0)
                    phi = a - pi;
                if (v <= 0 && u > 0)
                    phi = a;
                if (v <= 0 && u < 0)
                    phi = pi - a;
            }

            // Barbs of length L = speed·(0.25·500), a quarter of the shaft, back from the tip at φ
            // ∓ δ.
            const double L   = speed * (0.25 * 500);
            const double bx1 = X2 - L * std::cos(phi - delta);
            const double by1 = Y2 - L * std::sin(phi - delta);
            const double bx2 = X2 - L * std::cos(phi + delta);
            const double by2 = Y2 - L * std::sin(phi + delta);

            // Shaft, then the head as an outlined triangle with its apex at the tip.
            g.line(float(X), float(Y), float(X2), float(Y2), c);
            g.line(float(X2), float(Y2), float(bx1), float(by1), c);
            g.line(float(bx1), float(by1), float(bx2), float(by2), c);
            g.line(float(bx2), float(by2), float(X2), float(Y2), c);
        }
}

} // namespace viruraz
