// The dye plot: the wall and the outer ring, then every tracer particle as a dot of 2 × 2
// pixels coloured by its age, col(⌊250·(age − amin)/(amax − amin)⌋), oldest first, so that the
// fresh dye lies on top: the streaklines of the release points.
#pragma once

#include "analysis/tracers.hpp"
#include "display/display.hpp"

namespace viruraz {

// Draws the dye of tr at the state's time s.t with the view and the ages of w (the outlines
// alone when there is no dye).
void dye_plot(const State& s, const View& w, const Tracers* tr, Surface& g);

// The age of the oldest particle at time t, or 0 when there is none.
double oldest_age(const Tracers& tr, double t);

} // namespace viruraz
