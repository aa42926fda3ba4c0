// The colour bar of a plot: what its colours stand for, as swatches from the bottom of the bar to
// its top with some of their values written beside them, the quantity's name on top. Its text
// is drawn in strokes of lines through the surface, so that it needs no font and looks the same
// on every surface and machine: the window, the PNG pictures and the films agree.
#pragma once

#include "display/display.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viruraz {

// The colour tables the plots may take: today's blue–cyan–green–yellow–red scale, viridis
// (perceptually uniform, for magnitudes) or blue–white–red (for signed values such as ω).
enum class ColourMap { classic, viridis, diverging };

// The map of that name ("classic", "viridis", "diverging"), or nothing; the names as a list.
std::optional<ColourMap> colour_map_named(std::string_view name);
std::string colour_map_names();
std::string_view colour_map_name(ColourMap map);

// The colour table of the map: entries 0..250 and white at 256, as set_color writes them; the
// classic map is set_color's own.
void set_colours(View& w, ColourMap map);

// Fixed ends of a plot's colours, the same in every frame: speed for the vectors, pressure for
// the isobars, the largest |ω| of the vorticity levels (the larger of |lo| and |hi|, so that
// they stay symmetric about zero), age for the dye. lo < hi.
struct ColourRange {
    double lo = 0, hi = 1;
};
template <class A> void archive(A& a, ColourRange& r) { a(r.lo, r.hi); } // for checkpoints

// The range "LO,HI" as an option gives it, or why it is none (two finite numbers, LO < HI).
std::optional<ColourRange> colour_range_from(std::string_view text, std::string& why);

// What the colours of a plot stand for: swatches from the bottom of the bar to its top, each in
// the colour the plot gives the value it stands for, and the swatches whose values are written.
struct ColourKey {
    std::string quantity;              // "|u|", "p", "ω", "age"
    std::vector<Colour> colours;       // bottom to top
    std::vector<double> values;        // the value of each swatch
    std::vector<std::size_t> labelled; // swatches whose values are written, bottom to top

    // The value of a swatch as written beside the bar: three significant digits ("1.52",
    // "-0.286", "1.23e+04").
    static std::string label(double value);
};

// Keys of the coloured plots, with the colour table and the ranges of the fitted view w.
ColourKey speed_key(const View& w);     // 0..vmax (or the fixed range), col(0..250)
ColourKey pressure_key(const View& w);  // the 50 isobar levels, col(5·k)
ColourKey vorticity_key(const View& w); // the 30 levels ±ω_k, symmetric about zero
ColourKey age_key(const View& w);       // the dye's ages, col(0..250)

// Twips of the strip right of the drawing area that the pictures add for the bar.
inline constexpr float kBarStrip = 1665; // 111 pixels: 641 + 111 = 752, even for films

// Draws the bar with its swatches' left edge at `left`, from `top` down by `height` twips (300
// wide), the quantity's name above it and the labels to its right, all in the foreground colour
// but the swatches, on the background it clears behind them (from 150 twips left of the bar to
// 1500 right of it, from 450 above it to 150 below).
void draw_colour_bar(const ColourKey& key, Surface& g, float left, float top, float height);

// The bar in the strip right of a drawing area kAreaWidth twips wide: what the pictures draw.
void draw_colour_bar_beside(const ColourKey& key, Surface& g);

// Text in strokes: digits, the signs of a number, and the letters of the quantities' names.
// (x, y) is the left end of the baseline; the glyphs are 150 twips high. Returns the width.
float stroke_text(Surface& g, float x, float y, std::string_view text);
float stroke_text_width(std::string_view text);

} // namespace viruraz
