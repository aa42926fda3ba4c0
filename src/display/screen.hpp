// Surface position of node (i, j) by the screen transform X = scl·xd + xoff, Y = yoff − scl·yd
// (twips, y downward, so positive y is drawn upward), and a foreground line between two nodes.
#pragma once

#include "display/surface.hpp"
#include "state/state.hpp"

namespace viruraz::screen {

inline double X(const State& s, int i, int j) { return s.scl * s.xd(i, j) + s.xoff; }
inline double Y(const State& s, int i, int j) { return s.yoff - s.scl * s.yd(i, j); }

// Line in the foreground colour from node (i1, j1) to node (i2, j2).
inline void node_line(const State& s, Surface& g, int i1, int j1, int i2, int j2) {
    g.line(float(X(s, i1, j1)), float(Y(s, i1, j1)), float(X(s, i2, j2)), float(Y(s, i2, j2)));
}

// Lines along the wall ring and, with outer, along the outer ring: j = 1..nx − 1, the wall
// segment then the outer one.
inline void rings_outline(const State& s, Surface& g, bool outer) {
    for (int j = 1; j <= s.nx - 1; ++j) {
        node_line(s, g, 1, j, 1, j + 1);
        if (outer)
            node_line(s, g, s.ny, j, s.ny, j + 1);
    }
}

// The seam's radial line twice, along ray 1 and along ray nx: i = 1..ny − 1, ray 1 first.
inline void seam_outline(const State& s, Surface& g) {
    for (int i = 1; i <= s.ny - 1; ++i) {
        node_line(s, g, i, 1, i + 1, 1);
        node_line(s, g, i, s.nx, i + 1, s.nx);
    }
}

} // namespace viruraz::screen
