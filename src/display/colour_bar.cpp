// Colour maps, the keys of the coloured plots and the colour bar drawn from a key, its text in
// strokes on a grid of 25-twip units (glyphs 4 units wide and 6 high).
#include "display/colour_bar.hpp"

#include "display/vorticity_plot.hpp"
#include "state/numeric.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <utility>

namespace viruraz {

namespace {

struct MapName {
    ColourMap map;
    std::string_view name;
};
constexpr MapName kMapNames[] = {{ColourMap::classic, "classic"},
                                 {ColourMap::viridis, "viridis"},
                                 {ColourMap::diverging, "diverging"}};

struct Rgb {
    double r, g, b; // 0..1
};

// Viridis as a polynomial of degree 6 in q = 0..1, within a few thousandths of its table.
Rgb viridis(double q) {
    constexpr std::array<Rgb, 7> c = {
        {{0.2777273272234177, 0.005407344544966578, 0.3340998053353061},
         {0.1050930431085774, 1.404613529898575, 1.384590162594685},
         {-0.3308618287255563, 0.214847559468213, 0.09509516302823659},
         {-4.634230498983486, -5.799100973351585, -19.33244095627987},
         {6.228269936347081, 14.17993336680509, 56.69055260068105},
         {4.776384997670288, -13.74514537774601, -65.35303263337234},
         {-5.435455855934631, 4.645852612178535, 26.3124352495832}}};
    Rgb out{0, 0, 0};
    for (std::size_t k = c.size(); k-- > 0;) { // Horner: c₀ + q·(c₁ + q·(c₂ + …))
        out.r = c[k].r + q * out.r;
        out.g = c[k].g + q * out.g;
        out.b = c[k].b + q * out.b;
    }
    return out;
}

// Blue through white to red, piecewise linear between nine even stops.
Rgb diverging(double q) {
    constexpr std::array<std::array<double, 3>, 9> stop = {{{33, 102, 172},
                                                            {67, 147, 195},
                                                            {146, 197, 222},
                                                            {209, 229, 240},
                                                            {247, 247, 247},
                                                            {253, 219, 199},
                                                            {244, 165, 130},
                                                            {214, 96, 77},
                                                            {178, 24, 43}}};
    const double at                                     = q * double(stop.size() - 1);
    const auto k   = std::min(std::size_t(at), stop.size() - 2);
    const double f = at - double(k);
    const auto mix = [&](std::size_t c) {
        return (stop[k][c] + f * (stop[k + 1][c] - stop[k][c])) / 255;
    };
    return {mix(0), mix(1), mix(2)};
}

double packed(const Rgb& c) {
    const auto byte = [](double v) { return std::nearbyint(255 * std::clamp(v, 0.0, 1.0)); };
    return byte(c.r) + 256 * byte(c.g) + 65536 * byte(c.b);
}

} // namespace

std::optional<ColourMap> colour_map_named(std::string_view name) {
    for (const MapName& m : kMapNames)
        if (m.name == name)
            return m.map;
    return std::nullopt;
}

std::string_view colour_map_name(ColourMap map) {
    for (const MapName& m : kMapNames)
        if (m.map == map)
            return m.name;
    return kMapNames[0].name;
}

std::string colour_map_names() {
    return fmt::format("{}, {} or {}", kMapNames[0].name, kMapNames[1].name, kMapNames[2].name);
}

void set_colours(View& w, ColourMap map) {
    set_color(w);
    if (map == ColourMap::classic)
        return;
    for (int k = 0; k <= 250; ++k) {
        const double q        = k / 250.0;
        w.col[std::size_t(k)] = packed(map == ColourMap::viridis ? viridis(q) : diverging(q));
    }
}

std::optional<ColourRange> colour_range_from(std::string_view text, std::string& why) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) {
        why = fmt::format("\"{}\" is not two numbers LO,HI", text);
        return std::nullopt;
    }
    const auto lo = decimal_number(text.substr(0, comma));
    const auto hi = decimal_number(text.substr(comma + 1));
    if (!lo || !hi) {
        why = fmt::format("\"{}\" is not two finite numbers LO,HI, as in 0,1.5", text);
        return std::nullopt;
    }
    if (!(*lo < *hi)) {
        why = fmt::format("\"{}\": LO must be less than HI", text);
        return std::nullopt;
    }
    return ColourRange{*lo, *hi};
}

std::string ColourKey::label(double value) {
    if (value == 0)
        return "0"; // never "-0"
    return fmt::format("{:.3g}", value);
}

namespace {

// 251 swatches col(0..250) from lo to hi, labelled at every fifth of the way.
ColourKey continuous_key(const View& w, std::string quantity, double lo, double hi) {
    ColourKey key{std::move(quantity), {}, {}, {}};
    for (int k = 0; k <= 250; ++k) {
        key.colours.push_back(colour_at(w, k));
        key.values.push_back(k == 250 ? hi : lo + (hi - lo) * (k / 250.0));
    }
    key.labelled = {0, 50, 100, 150, 200, 250};
    return key;
}

} // namespace

ColourKey speed_key(const View& w) { return continuous_key(w, "|u|", w.vmin, w.vmax); }

ColourKey age_key(const View& w) { return continuous_key(w, "age", w.amin, w.amax); }

ColourKey pressure_key(const View& w) {
    // Level k = 1..50 at pmin + (k − 1)·dplev, summed as the isobars sum it, in col(5·k).
    ColourKey key{"p", {}, {}, {}};
    const double dplev = (w.pmax - w.pmin) / 51;
    double plev        = w.pmin;
    for (int k = 1; k <= 50; ++k) {
        key.colours.push_back(colour_at(w, 5 * k));
        key.values.push_back(plev);
        plev = plev + dplev;
    }
    key.labelled = {0, 10, 20, 30, 40, 49};
    return key;
}

ColourKey vorticity_key(const View& w) {
    ColourKey key{"ω", {}, {}, {}};
    for (int k = -kVorticityLevels; k <= kVorticityLevels; ++k) {
        if (k == 0)
            continue;
        key.colours.push_back(colour_at(w, vorticity_colour_index(k)));
        key.values.push_back(vorticity_level(k) * w.wscale);
    }
    // ±ω at the 1st, 5th, 10th and 15th level on either side.
    const std::size_t n = kVorticityLevels;
    key.labelled        = {0, n - 10, n - 5, n - 1, n, n + 4, n + 9, 2 * n - 1};
    return key;
}

// ---- Text in strokes --------------------------------------------------------------------

namespace {

constexpr float kUnit = 25; // twips per unit of the glyphs' grid

// A glyph: its advance in units and its strokes, polylines of up to 7 points (x, y) in units,
// y upward from the baseline, ended by a point of x = −1; strokes ended by an empty one.
struct Glyph {
    std::string_view ch; // UTF-8
    float advance;
    std::array<std::array<std::array<float, 2>, 7>, 3> strokes;
};

constexpr float E = -1; // ends a stroke
// clang-format off
constexpr Glyph kGlyphs[] = {
    {"0", 5, {{{{{0, 0}, {4, 0}, {4, 6}, {0, 6}, {0, 0}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"1", 5, {{{{{1, 5}, {2, 6}, {2, 0}, {E, 0}}}, {{{1, 0}, {3, 0}, {E, 0}}}, {{{E, 0}}}}}},
    {"2", 5, {{{{{0, 6}, {4, 6}, {4, 3}, {0, 3}, {0, 0}, {4, 0}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"3", 5, {{{{{0, 6}, {4, 6}, {4, 0}, {0, 0}, {E, 0}}}, {{{1, 3}, {4, 3}, {E, 0}}}, {{{E, 0}}}}}},
    {"4", 5, {{{{{0, 6}, {0, 3}, {4, 3}, {E, 0}}}, {{{4, 6}, {4, 0}, {E, 0}}}, {{{E, 0}}}}}},
    {"5", 5, {{{{{4, 6}, {0, 6}, {0, 3}, {4, 3}, {4, 0}, {0, 0}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"6", 5, {{{{{4, 6}, {0, 6}, {0, 0}, {4, 0}, {4, 3}, {0, 3}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"7", 5, {{{{{0, 6}, {4, 6}, {1, 0}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"8", 5, {{{{{0, 0}, {4, 0}, {4, 6}, {0, 6}, {0, 0}, {E, 0}}}, {{{0, 3}, {4, 3}, {E, 0}}}, {{{E, 0}}}}}},
    {"9", 5, {{{{{4, 3}, {0, 3}, {0, 6}, {4, 6}, {4, 0}, {0, 0}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {".", 3, {{{{{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"-", 5, {{{{{0.5f, 3}, {3.5f, 3}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"+", 5, {{{{{0, 3}, {4, 3}, {E, 0}}}, {{{2, 1}, {2, 5}, {E, 0}}}, {{{E, 0}}}}}},
    {"e", 5, {{{{{0, 2}, {4, 2}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"u", 5, {{{{{0, 4}, {0, 0}, {4, 0}, {4, 4}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"p", 5, {{{{{0, -2}, {0, 4}, {4, 4}, {4, 1}, {0, 1}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"a", 5, {{{{{0, 4}, {4, 4}, {4, 0}, {0, 0}, {0, 2}, {4, 2}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"g", 5, {{{{{4, 1}, {0, 1}, {0, 4}, {4, 4}, {4, -2}, {0, -2}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"n", 5, {{{{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"i", 3, {{{{{1, 0}, {1, 4}, {E, 0}}}, {{{1, 5}, {1, 6}, {E, 0}}}, {{{E, 0}}}}}},
    {"f", 5, {{{{{1, 0}, {1, 6}, {4, 6}, {E, 0}}}, {{{0, 3}, {3, 3}, {E, 0}}}, {{{E, 0}}}}}},
    {"|", 3, {{{{{1, -2}, {1, 7}, {E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
    {"ω", 6, {{{{{0, 4}, {0, 1}, {1, 0}, {2, 1}, {2, 3}, {E, 0}}}, {{{2, 1}, {3, 0}, {4, 1}, {4, 4}, {E, 0}}}, {{{E, 0}}}}}},
    {" ", 3, {{{{{E, 0}}}, {{{E, 0}}}, {{{E, 0}}}}}},
};
// clang-format on

// The glyph that text begins with and the bytes it takes; nothing for one not in the list,
// which takes a byte and a blank's width.
std::pair<const Glyph*, std::size_t> glyph_at(std::string_view text) {
    for (const Glyph& gl : kGlyphs)
        if (text.substr(0, gl.ch.size()) == gl.ch)
            return {&gl, gl.ch.size()};
    return {nullptr, 1};
}

} // namespace

float stroke_text(Surface& g, float x, float y, std::string_view text) {
    const float x0 = x;
    while (!text.empty()) {
        const auto [gl, bytes] = glyph_at(text);
        text.remove_prefix(bytes);
        if (gl == nullptr) {
            x += 3 * kUnit;
            continue;
        }
        for (const auto& stroke : gl->strokes)
            for (std::size_t m = 0;
                 m + 1 < stroke.size() && stroke[m][0] != E && stroke[m + 1][0] != E; ++m)
                g.line(x + kUnit * stroke[m][0], y - kUnit * stroke[m][1],
                       x + kUnit * stroke[m + 1][0], y - kUnit * stroke[m + 1][1]);
        x += kUnit * gl->advance;
    }
    return x - x0;
}

float stroke_text_width(std::string_view text) {
    float w = 0;
    while (!text.empty()) {
        const auto [gl, bytes] = glyph_at(text);
        text.remove_prefix(bytes);
        w += gl == nullptr ? 3 * kUnit : kUnit * gl->advance;
    }
    return w;
}

// ---- The bar ----------------------------------------------------------------------------

void draw_colour_bar(const ColourKey& key, Surface& g, float left, float top, float height) {
    const PlotScope scope(g);
    const float width  = 300;
    const float bottom = top + height;
    const auto n       = float(key.colours.size());
    if (key.colours.empty())
        return;
    const float h = height / n; // of a swatch
    // What lies behind the bar, its name and its labels.
    g.clear_rect(left - 150, top - 450, left + 1500, bottom + 150);

    // Swatches bottom to top, each filled by lines 5 twips apart (a device pixel at up to three
    // pixels a logical one).
    for (float y = top + 2.5f; y < bottom; y += 5) {
        const auto k = std::min(std::size_t((bottom - y) / h), key.colours.size() - 1);
        g.line(left, y, left + width, y, key.colours[k]);
    }
    g.line(left, top, left + width, top);
    g.line(left + width, top, left + width, bottom);
    g.line(left + width, bottom, left, bottom);
    g.line(left, bottom, left, top);

    // Ticks and labels at the centres of the labelled swatches; the name above the bar.
    for (const std::size_t k : key.labelled) {
        if (k >= key.colours.size())
            continue;
        const float y = bottom - (float(k) + 0.5f) * h;
        g.line(left + width, y, left + width + 60, y);
        stroke_text(g, left + width + 150, y + 75, ColourKey::label(key.values[k]));
    }
    stroke_text(g, left, top - 150, key.quantity);
}

void draw_colour_bar_beside(const ColourKey& key, Surface& g) {
    const PlotScope scope(g);
    g.clear_rect(kAreaWidth, 0, kAreaWidth + kBarStrip, kAreaHeight); // what a plot drew there
    draw_colour_bar(key, g, kAreaWidth + 150, 600, 7200);
}

} // namespace viruraz
