// The dye plot: each particle at X = scl·x + xoff, Y = yoff − scl·y, coloured by its age.
#include "display/dye_plot.hpp"

#include "display/screen.hpp"

namespace viruraz {

double oldest_age(const Tracers& tr, double t) {
    return tr.size() == 0 ? 0 : t - tr[0].born; // oldest first
}

void dye_plot(const State& s, const View& w, const Tracers* tr, Surface& g) {
    const PlotScope scope(g);
    g.clear();
    screen::rings_outline(s, w, g, true);
    if (tr == nullptr)
        return;
    for (std::size_t k = 0; k < tr->size(); ++k) {
        const Tracer& p  = (*tr)[k];
        const double age = s.t - p.born;
        const Colour c   = colour_at(w, speed_index(age - w.amin, w.amax - w.amin));
        const auto X     = float(w.scl * p.x + w.xoff);
        const auto Y     = float(w.yoff - w.scl * p.y);
        // Two rows of two pixels: a single pixel is lost among the others at a glance.
        g.line(X, Y, X + 15, Y, c);
        g.line(X, Y + 15, X + 15, Y + 15, c);
    }
}

} // namespace viruraz
