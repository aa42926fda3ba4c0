// Colour table of 251 steps, blue (0) → cyan (50) → green (100) → yellow (150) → red (250), and
// white at 256. In each ramp one component is 255·(1 − d²), d the distance from the ramp's end
// where that component is 255, as a fraction of the ramp's length; the other two are constant.
#include "display/display.hpp"

#include <cassert>
#include <cmath>

namespace viruraz {

namespace {

// Colour value red + 256·green + 65536·blue of components rounded to whole numbers.
double rgb(double red, double green, double blue) {
    return std::nearbyint(red) + 256 * std::nearbyint(green) + 65536 * std::nearbyint(blue);
}

} // namespace

void set_color(View& w) {
    // Each curve as written: the squared difference as an integer, over the ramp length² in
    // floating point, times 255, subtracted from 255. A ramp writes its shared end index again.

    // Ramp 1, blue → cyan: G = 255 − (i − 50)²/2500·255
    for (int i = 0; i <= 50; ++i)
        w.col[i] = rgb(0, 255 - double((i - 50) * (i - 50)) / 2500 * 255, 255);
    // Ramp 2, cyan → green: B = 255 − (i − 50)²/2500·255
    for (int i = 50; i <= 100; ++i)
        w.col[i] = rgb(0, 255, 255 - double((i - 50) * (i - 50)) / 2500 * 255);
    // Ramp 3, green → yellow: R = 255 − (i − 150)²/2500·255
    for (int i = 100; i <= 150; ++i)
        w.col[i] = rgb(255 - double((i - 150) * (i - 150)) / 2500 * 255, 255, 0);
    // Ramp 4, yellow → red: G = 255 − (i − 150)²/10000·255
    for (int i = 150; i <= 250; ++i)
        w.col[i] = rgb(255, 255 - double((i - 150) * (i - 150)) / 10000 * 255, 0);
    w.col[256] = rgb(255, 255, 255);
}

Colour colour_at(const View& w, int k) {
    assert(0 <= k && k < int(w.col.size()));
    return Colour(std::nearbyint(w.col[std::size_t(k)]));
}

int speed_index(double speed, double vmax) {
    // k = ⌊250·(s/vmax)⌋, the quotient first. A speed never exceeds vmax, the largest speed of
    // the same field; the bounds keep a field that is not a number within the table.
    const double q = std::floor(250 * (speed / vmax));
    if (!(q >= 0))
        return 0;
    if (q > 250)
        return 250;
    return int(q);
}

} // namespace viruraz
