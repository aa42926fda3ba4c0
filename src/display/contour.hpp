// Contour tracing shared by the isobars and the vorticity plot. A level is traced cell by cell:
// cells (i, j), i = 1..ny − 1 outer, j = 1..nx − 1 inner, their corners counter-clockwise in the
// index plane, (i, j), (i, j+1), (i+1, j+1), (i+1, j), edge m running from corner m to corner
// m + 1. The level crosses an edge where level − f changes sign strictly, at the fraction
// t = (level − f_m)/(f_{m+1} − f_m) of the edge; the strict test keeps f_{m+1} − f_m ≠ 0.
// How the crossings of a cell become segments is the plot's own.
#pragma once

#include "state/state.hpp"

#include <array>

namespace viruraz {

// Where a level crosses the edge from node (i1, j1) to node (i2, j2).
struct Crossing {
    int i1, j1, i2, j2;
    double t; // fraction of the edge from (i1, j1)
};

// Calls cell(crossings, n) for every cell in order, with its n = 0..4 crossings in edge order.
// f(i, j) is the field at a node.
template <class Field, class Cell>
void trace_level(const Counts& n, const Field& f, double level, Cell&& cell) {
    std::array<Crossing, 4> cr{};
    for (int i = 1; i <= n.ny - 1; ++i)
        for (int j = 1; j <= n.nx - 1; ++j) {
            const int ci[5] = {i, i, i + 1, i + 1, i};
            const int cj[5] = {j, j + 1, j + 1, j, j};
            double fc[5];
            for (int m = 0; m < 5; ++m)
                fc[m] = f(ci[m], cj[m]);
            int found = 0;
            for (int m = 0; m < 4; ++m) {
                if ((level - fc[m]) * (level - fc[m + 1]) >= 0)
                    continue;
                const double t           = (level - fc[m]) / (fc[m + 1] - fc[m]);
                cr[std::size_t(found++)] = {ci[m], cj[m], ci[m + 1], cj[m + 1], t};
            }
            cell(cr, found);
        }
}

} // namespace viruraz
