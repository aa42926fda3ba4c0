// Isobar plot: 50 levels p_k = pmin + (k − 1)·Δp, Δp = (pmax − pmin)/51, k = 1..50, in colour
// col(5·k). Each level is traced cell by cell: the crossings of the level on the cell's edges,
// found by linear interpolation, are joined by one straight segment.
#include "display/display.hpp"
#include "display/screen.hpp"

#include <array>
#include <cmath>

namespace viruraz {

void cont(const State& s, Surface& g) {
    const PlotScope scope(g);

    g.clear();
    screen::rings_outline(s, g, false); // the wall only: the isobars cover the outer ring
    screen::seam_outline(s, g);

    const double dplev = (s.pmax - s.pmin) / 51; // spacing of the levels
    double plev        = s.pmin;                 // pressure of the current level
    int icol           = 5;                      // colour index of the current level

    // Corners 1..5 of the current cell (5 repeats 1) and its crossings 1..4, scaled by scl.
    std::array<double, 7> xcor{}, ycor{}, pcor{};
    std::array<double, 7> xcr{}, ycr{};
    for (int level = 1; level <= 50; ++level) {
        const Colour c = colour_at(s, icol);
        for (int i = 1; i <= s.ny - 1; ++i)
            for (int j = 1; j <= s.nx - 1; ++j) {
                // Corners counter-clockwise in the index plane: (i, j), (i, j+1), (i+1, j+1),
                // (i+1, j), (i, j); edge m runs from corner m to corner m + 1.
                const int ci[6] = {0, i, i, i + 1, i + 1, i};
                const int cj[6] = {0, j, j + 1, j + 1, j, j};
                for (int m = 1; m <= 5; ++m) {
                    xcor[m] = s.xd(ci[m], cj[m]);
                    ycor[m] = s.yd(ci[m], cj[m]);
                    pcor[m] = s.p(ci[m], cj[m]);
                }
                int ncr = 0; // crossings found so far in this cell
                for (int m = 1; m <= 4; ++m) {
                    // Only a strict change of sign along the edge is a crossing; it also keeps
                    // the difference of the edge's end pressures away from zero.
                    if ((plev - pcor[m]) * (plev - pcor[m + 1]) >= 0)
                        continue;
                    ncr = ncr + 1;
                    // t = (p − p_m)/(p_{m+1} − p_m); crossing = scl·t·(x_{m+1} − x_m) + scl·x_m
                    const double t = (plev - pcor[m]) / (pcor[m + 1] - pcor[m]);
                    xcr[ncr]       = s.scl * t * (xcor[m + 1] - xcor[m]) + s.scl * xcor[m];
                    ycr[ncr]       = s.scl * t * (ycor[m + 1] - ycor[m]) + s.scl * ycor[m];
                    // A cell whose first crossing lies more than 24000 twips left or right of
                    // the area's left edge is dropped.
                    if (std::fabs(xcr[1] + s.xoff) > 24000)
                        break;
                    // The first two crossings make the segment; a third and fourth are not
                    // joined.
                    if (ncr == 2)
                        g.line(float(xcr[1] + s.xoff), float(s.yoff - ycr[1]),
                               float(xcr[2] + s.xoff), float(s.yoff - ycr[2]), c);
                }
            }
        icol = icol + 5;
        plev = plev + dplev;
    }

    screen::rings_outline(s, g, true);
    screen::seam_outline(s, g);
}

} // namespace viruraz
