// Surface position of node (i, j) by the screen transform X = scl·xd + xoff, Y = yoff − scl·yd
// (twips, y downward, so positive y is drawn upward), and a foreground line between two nodes.
#pragma once

#include "display/display.hpp"
#include "display/surface.hpp"

namespace viruraz::screen {

inline double X(const View& w, int i, int j) { return w.scl * w.xd(i, j) + w.xoff; }
inline double Y(const View& w, int i, int j) { return w.yoff - w.scl * w.yd(i, j); }

// Line in the foreground colour from node (i1, j1) to node (i2, j2).
inline void node_line(const View& w, Surface& g, int i1, int j1, int i2, int j2) {
    g.line(float(X(w, i1, j1)), float(Y(w, i1, j1)), float(X(w, i2, j2)), float(Y(w, i2, j2)));
}

// Lines along the wall ring and, with outer, along the outer ring: j = 1..nx − 1, the wall
// segment then the outer one.
inline void rings_outline(const Counts& n, const View& w, Surface& g, bool outer) {
    for (int j = 1; j <= n.nx - 1; ++j) {
        node_line(w, g, 1, j, 1, j + 1);
        if (outer)
            node_line(w, g, n.ny, j, n.ny, j + 1);
    }
}

// The seam's radial line twice, along ray 1 and along ray nx: i = 1..ny − 1, ray 1 first.
inline void seam_outline(const Counts& n, const View& w, Surface& g) {
    for (int i = 1; i <= n.ny - 1; ++i) {
        node_line(w, g, i, 1, i + 1, 1);
        node_line(w, g, i, n.nx, i + 1, n.nx);
    }
}

} // namespace viruraz::screen
