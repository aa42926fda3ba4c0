// Isobar plot: 50 levels p_k = pmin + (k − 1)·Δp, Δp = (pmax − pmin)/51, k = 1..50, in colour
// col(5·k). Each level is traced cell by cell (display/contour.hpp); the first two crossings of a
// cell are joined by one straight segment.
#include "display/contour.hpp"
#include "display/display.hpp"
#include "display/screen.hpp"

#include <array>
#include <cmath>

namespace viruraz {

void cont(const State& s, const View& w, Surface& g) {
    const PlotScope scope(g);

    g.clear();
    screen::rings_outline(s, w, g, false); // the wall only: the isobars cover the outer ring
    screen::seam_outline(s, w, g);

    const double dplev = (w.pmax - w.pmin) / 51; // spacing of the levels
    double plev        = w.pmin;                 // pressure of the current level
    int icol           = 5;                      // colour index of the current level
    const auto p       = [&s](int i, int j) { return s.p(i, j); };
    for (int level = 1; level <= 50; ++level) {
        const Colour c = colour_at(w, icol);
        trace_level(s, p, plev, [&](const std::array<Crossing, 4>& cr, int ncr) {
            // The first two crossings make the segment; a third and fourth are not joined.
            if (ncr < 2)
                return;
            // crossing = scl·t·(x_{m+1} − x_m) + scl·x_m, then shifted by xoff and yoff
            double xcr[2], ycr[2];
            for (int k = 0; k < 2; ++k) {
                const Crossing& e = cr[std::size_t(k)];
                const double x1 = w.xd(e.i1, e.j1), x2 = w.xd(e.i2, e.j2);
                const double y1 = w.yd(e.i1, e.j1), y2 = w.yd(e.i2, e.j2);
                xcr[k] = w.scl * e.t * (x2 - x1) + w.scl * x1;
                ycr[k] = w.scl * e.t * (y2 - y1) + w.scl * y1;
            }
            // A cell whose first crossing lies more than 24000 twips left or right of the
            // area's left edge is dropped.
            if (std::fabs(xcr[0] + w.xoff) > 24000)
                return;
            g.line(float(xcr[0] + w.xoff), float(w.yoff - ycr[0]), float(xcr[1] + w.xoff),
                   float(w.yoff - ycr[1]), c);
        });
        icol = icol + 5;
        plev = plev + dplev;
    }

    screen::rings_outline(s, w, g, true);
    screen::seam_outline(s, w, g);
}

} // namespace viruraz
