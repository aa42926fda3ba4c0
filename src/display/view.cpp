// View fitting: display copies of the node coordinates, the grid's extent, the largest speed and
// the pressure range (co_maxmin), then the screen transform X = scl·x + xoff, Y = yoff − scl·y
// (l_init), fitting the grid's bounding box into 9600 × 7200 twips and centring it at (Xo, Yo).
#include "display/display.hpp"

#include <cmath>

namespace viruraz {

void co_maxmin(const State& s, View& w) {
    double xmax = -1000, ymax = -1000, xmin = 1000, ymin = 1000;
    double vmax = -10000;
    double pmax = -1e10, pmin = 1e14;
    // One pass over i = 1..ny, j = 1..nx does all of it: every quantity sees the nodes in that
    // order, and each strict test keeps the first node of equal value.
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j) {
            w.xd(i, j)      = s.x(i, j);
            w.yd(i, j)      = s.y(i, j);
            const double xd = w.xd(i, j);
            const double yd = w.yd(i, j);
            if (xd > xmax)
                xmax = xd;
            if (yd > ymax)
                ymax = yd;
            if (xd < xmin)
                xmin = xd;
            if (yd < ymin)
                ymin = yd;

            const double u     = s.u(i, j);
            const double v     = s.v(i, j);
            const double speed = std::sqrt(v * v + u * u); // √(v² + u²)
            if (speed > vmax)
                vmax = speed;

            const double p = s.p(i, j);
            if (p > pmax)
                pmax = p;
            if (p < pmin)
                pmin = p;
        }
    w.xwid = xmax - xmin;
    w.ywid = ymax - ymin;
    w.xsum = xmax + xmin;
    w.ysum = ymax + ymin;
    w.vmax = vmax;
    w.pmax = pmax;
    w.pmin = pmin;
}

ViewParams view_params_from(const ViewTexts& texts) {
    return {num_prefix(texts.scale), num_prefix(texts.xo), num_prefix(texts.yo)};
}

void l_init(View& w, const ViewParams& view) {
    // Fit the box into 9600 × 7200 twips: by its width when it is flatter than 640:480
    // (ywid < 480·(xwid/640)), by its height otherwise; at 640:480 both give the same scale.
    const double T = 480 * (w.xwid / 640);
    if (w.ywid < T)
        w.scl = 9600 / w.xwid;
    else
        w.scl = 7200 / w.ywid;

    // The box centre (xsum/2, ysum/2) lands on (Xo, Yo); Scale zooms about it.
    w.scl  = view.scale * w.scl;
    w.xoff = view.xo - w.scl * (0.5 * w.xsum);
    w.yoff = view.yo + w.scl * (0.5 * w.ysum);
}

std::optional<std::array<double, 2>> flow_point(const View& w, double X, double Y) {
    if (!(w.scl != 0) || !std::isfinite(w.scl))
        return std::nullopt;
    return std::array<double, 2>{(X - w.xoff) / w.scl, (w.yoff - Y) / w.scl};
}

ViewParams zoom_about(const ViewParams& v, double X, double Y, double factor) {
    return {v.scale * factor, X + factor * (v.xo - X), Y + factor * (v.yo - Y)};
}

ViewParams pan_by(const ViewParams& v, double dX, double dY) {
    return {v.scale, v.xo + dX, v.yo + dY};
}

} // namespace viruraz
