// The colour bar: its numbers are the range the plot was drawn with (the speeds of the arrows,
// the isobars' levels, vorticity levels symmetric about zero, a fixed range when one is given),
// it is drawn beside the plot without touching it, and its text is drawn in distinct strokes.
#include "common/default_state.hpp"
#include "display/colour_bar.hpp"
#include "display/plots.hpp"
#include "display/recording_surface.hpp"
#include "display/vorticity_plot.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace viruraz {
namespace {

using Kind = Primitive::Kind;

// The default grid with a flow of varied speed and a pressure p = x.
std::unique_ptr<State> varied_flow() {
    auto s = testing::make_state();
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j) {
            s->p(i, j) = s->x(i, j);
            if (i == 1)
                continue; // the wall at rest
            s->u(i, j) = 1 + 0.3 * s->y(i, j) / (1 + std::fabs(s->y(i, j)));
            s->v(i, j) = 0.2 * std::sin(s->x(i, j));
        }
    return s;
}

struct Drawn {
    RecordingSurface g;
    std::unique_ptr<View> w = std::make_unique<View>();
    ColourKey key;
};

Drawn draw(const State& s, Plot plot, const PlotExtras& x, const ViewParams& view = {}) {
    Drawn d;
    set_color(*d.w);
    fit_and_draw(s, plot, view, x, *d.w, d.g);
    d.key = *colour_key(plot, *d.w);
    return d;
}

// Every arrow's colour is that of the bar's swatch whose value range holds the arrow's speed.
TEST(ColourBar, SpeedKeySpansTheSpeedsOfTheArrows) {
    const auto s   = varied_flow();
    double fastest = 0;
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j)
            fastest = std::max(fastest, std::hypot(s->u(i, j), s->v(i, j)));
    struct Case {
        std::optional<ColourRange> range;
        double lo, hi;
    };
    for (const Case& c : {Case{std::nullopt, 0, fastest}, Case{ColourRange{0.5, 1.2}, 0.5, 1.2}}) {
        SCOPED_TRACE(c.range ? "fixed range" : "the field's own");
        const Drawn d = draw(*s, Plot::vectors, {ColourMap::classic, c.range, nullptr, false});
        EXPECT_EQ(d.key.quantity, "|u|");
        ASSERT_EQ(d.key.values.size(), 251u);
        EXPECT_EQ(d.key.values.front(), c.lo);
        EXPECT_EQ(d.key.values.back(), c.hi);
        // The swatches of each colour, lowest and highest: the ends of a ramp repeat a colour.
        std::map<Colour, std::pair<std::size_t, std::size_t>> swatch;
        for (std::size_t k = d.key.colours.size(); k-- > 0;)
            swatch[d.key.colours[k]].first = k;
        for (std::size_t k = 0; k < d.key.colours.size(); ++k)
            swatch[d.key.colours[k]].second = k;
        // Arrows: four lines each after the clear and the outline; the shaft is 500 twips per
        // unit of speed.
        const auto lines   = d.g.of_kind(Kind::line);
        std::size_t arrows = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (!lines[k].colour)
                continue;
            const Primitive& shaft = lines[k];
            k += 3;
            ++arrows;
            const double speed =
                std::hypot(shaft.x2 - shaft.x1, shaft.y2 - shaft.y1) / 500; // float ends
            ASSERT_TRUE(swatch.count(*shaft.colour));
            const auto [lo, hi] = swatch.at(*shaft.colour);
            const double tol    = 1e-5 * c.hi;
            if (lo > 0) {
                EXPECT_GE(speed, d.key.values[lo] - tol) << "arrow " << arrows;
            }
            if (hi < 250) {
                EXPECT_LE(speed, d.key.values[hi + 1] + tol) << "arrow " << arrows;
            }
        }
        EXPECT_GT(arrows, 2000u);
    }
}

// The bar's pressures are the isobars' levels: with p = x, each level's segments lie at the
// x of its value, in the colour of its swatch.
TEST(ColourBar, PressureKeyHoldsTheLevelsOfTheIsobars) {
    const auto s = varied_flow();
    const ViewParams view{1, 4800, 4200};
    for (const auto& range : {std::optional<ColourRange>{}, std::optional{ColourRange{-2, 3}}}) {
        SCOPED_TRACE(range ? "fixed range" : "the field's own");
        const Drawn d = draw(*s, Plot::isobars, {ColourMap::classic, range, nullptr, false}, view);
        EXPECT_EQ(d.key.quantity, "p");
        ASSERT_EQ(d.key.values.size(), 50u);
        EXPECT_EQ(d.key.values.front(), range ? -2 : d.w->pmin);
        EXPECT_NEAR(d.key.values.back(), (range ? 3 : d.w->pmax) - 2 * (d.w->pmax - d.w->pmin) / 51,
                    1e-9);
        std::map<Colour, std::size_t> level;
        for (std::size_t k = 0; k < d.key.colours.size(); ++k)
            level[d.key.colours[k]] = k;
        std::size_t checked = 0;
        for (const Primitive& p : d.g.of_kind(Kind::line)) {
            if (!p.colour)
                continue;
            ASSERT_TRUE(level.count(*p.colour));
            const double x = (0.5 * (p.x1 + p.x2) - d.w->xoff) / d.w->scl;
            EXPECT_NEAR(x, d.key.values[level.at(*p.colour)], 1e-3);
            ++checked;
        }
        EXPECT_GT(checked, 100u);
    }
}

// ω: levels symmetric about zero, also under a lopsided fixed range, whose larger end is the top.
TEST(ColourBar, VorticityKeyIsSymmetricAboutZero) {
    const auto s = varied_flow();
    struct Case {
        std::optional<ColourRange> range;
        double top;
    };
    for (const Case& c : {Case{std::nullopt, vorticity_level(kVorticityLevels)},
                          Case{ColourRange{-1, 3}, 3}, Case{ColourRange{-5, 0.5}, 5}}) {
        SCOPED_TRACE(c.top);
        const Drawn d = draw(*s, Plot::vorticity, {ColourMap::classic, c.range, nullptr, false});
        EXPECT_EQ(d.key.quantity, "ω");
        const std::size_t n = d.key.values.size();
        ASSERT_EQ(n, 2u * kVorticityLevels);
        EXPECT_NEAR(d.key.values.back(), c.top, 1e-12 * c.top);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_EQ(d.key.values[k], -d.key.values[n - 1 - k]);
            EXPECT_EQ(d.key.values[k] < 0, k < n / 2);
        }
        // The labels come in pairs about the middle: "-3.94" below, "3.94" above.
        const auto& lab = d.key.labelled;
        ASSERT_EQ(lab.size() % 2, 0u);
        for (std::size_t m = 0; m < lab.size(); ++m) {
            EXPECT_EQ(lab[m], n - 1 - lab[lab.size() - 1 - m]);
            if (m < lab.size() / 2) {
                const std::string below = ColourKey::label(d.key.values[lab[m]]);
                const std::string above = ColourKey::label(d.key.values[lab[lab.size() - 1 - m]]);
                EXPECT_EQ(below.front(), '-');
                EXPECT_EQ(below.substr(1), above);
            }
        }
    }
}

// The bar goes into the strip right of the area: the plot's own operations are those it makes
// without a bar, every operation after them lies in the strip, and the strip is cleared first.
TEST(ColourBar, DrawnBesideThePlotWithoutTouchingIt) {
    const auto s = varied_flow();
    for (const Plot plot : {Plot::vectors, Plot::isobars, Plot::vorticity, Plot::dye}) {
        SCOPED_TRACE(std::string(plot_entry(plot).name));
        const Drawn bare = draw(*s, plot, {});
        const Drawn with = draw(*s, plot, {ColourMap::classic, std::nullopt, nullptr, true});
        const auto& a    = bare.g.primitives;
        const auto& b    = with.g.primitives;
        ASSERT_GT(b.size(), a.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            ASSERT_EQ(a[k].kind, b[k].kind) << k;
            ASSERT_EQ(a[k].x1, b[k].x1) << k;
            ASSERT_EQ(a[k].y2, b[k].y2) << k;
            ASSERT_EQ(a[k].colour, b[k].colour) << k;
        }
        const Primitive& clear = b[a.size()];
        EXPECT_EQ(clear.kind, Kind::clear);
        EXPECT_EQ(clear.x1, kAreaWidth);
        EXPECT_EQ(clear.x2, kAreaWidth + kBarStrip);
        std::set<Colour> swatches;
        for (std::size_t k = a.size(); k < b.size(); ++k) {
            EXPECT_GE(std::min(b[k].x1, b[k].x2), kAreaWidth) << k;
            EXPECT_LE(std::max(b[k].x1, b[k].x2), kAreaWidth + kBarStrip) << k;
            if (b[k].colour)
                swatches.insert(*b[k].colour);
        }
        // Every colour of the key shows in the bar, and no other.
        EXPECT_EQ(swatches, std::set<Colour>(with.key.colours.begin(), with.key.colours.end()));
    }
    // The grid has one colour and no bar.
    EXPECT_FALSE(has_colour_bar(Plot::grid));
    EXPECT_FALSE(colour_key(Plot::grid, View{}));
}

// Swatches fill the bar bottom to top in the key's order; the ticks stand at the labelled ones.
TEST(ColourBar, SwatchesRunBottomToTopWithTicksAtTheLabels) {
    ColourKey key{"p", {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}, {1, 2, 3, 4}, {0, 3}};
    RecordingSurface g;
    draw_colour_bar(key, g, 1000, 1000, 4000); // swatches 1000 twips high
    std::vector<Colour> upward;
    std::size_t ticks = 0;
    for (const Primitive& p : g.of_kind(Kind::line)) {
        if (p.colour) {
            EXPECT_EQ(p.x1, 1000);
            EXPECT_EQ(p.x2, 1300);
            const auto k = std::size_t((5000 - p.y1) / 1000);
            EXPECT_EQ(*p.colour, key.colours.at(k)) << p.y1;
        } else if (p.x1 == 1300 && p.x2 == 1360 && p.y1 == p.y2) {
            EXPECT_TRUE(p.y1 == 4500 || p.y1 == 1500) << p.y1; // the centres of swatches 0 and 3
            ++ticks;
        }
    }
    EXPECT_EQ(ticks, 2u);
}

TEST(ColourBar, LabelsHaveThreeSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{0, "0"},
                          {-0.0, "0"},
                          {1.23456, "1.23"},
                          {-0.28561, "-0.286"},
                          {0.1, "0.1"},
                          {12345, "1.23e+04"},
                          {1.5e-5, "1.5e-05"},
                          {57.2, "57.2"}}) {
        EXPECT_EQ(ColourKey::label(c.value), c.text) << c.value;
    }
}

// Each character of the labels and names has strokes of its own (a slip in the table shows as
// two alike), within its width and the height of a line, and the text is as wide as told.
TEST(StrokeText, EveryGlyphIsDistinctAndInItsBox) {
    const std::string chars[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "-",
                                 "+", "e", "u", "p", "a", "g", "n", "i", "f", "|", "ω"};
    std::set<std::vector<std::array<float, 4>>> seen;
    for (const std::string& ch : chars) {
        SCOPED_TRACE(ch);
        RecordingSurface g;
        const float w = stroke_text(g, 100, 1000, ch);
        EXPECT_EQ(w, stroke_text_width(ch));
        std::vector<std::array<float, 4>> strokes;
        for (const Primitive& p : g.primitives) {
            ASSERT_EQ(p.kind, Kind::line);
            EXPECT_FALSE(p.colour); // the foreground
            for (const float x : {p.x1, p.x2}) {
                EXPECT_GE(x, 100);
                EXPECT_LE(x, 100 + w);
            }
            for (const float y : {p.y1, p.y2}) {
                EXPECT_GE(y, 1000 - 7 * 25); // from the top of "|" ...
                EXPECT_LE(y, 1000 + 2 * 25); // ... to the tails of "p" and "g"
            }
            strokes.push_back({p.x1, p.y1, p.x2, p.y2});
        }
        EXPECT_FALSE(strokes.empty());
        EXPECT_TRUE(seen.insert(strokes).second) << "drawn as another character is";
    }
    EXPECT_EQ(stroke_text_width("-0.286"), stroke_text_width("-") + stroke_text_width("0")
                                               + stroke_text_width(".")
                                               + 3 * stroke_text_width("2"));
}

// The maps' ends and middles: classic is today's table, viridis runs dark purple to yellow,
// diverging blue through white to red.
TEST(ColourMaps, EndsAndMiddles) {
    struct Case {
        ColourMap map;
        int k;
        int r, g, b;
        int tol;
    };
    const Case cases[] = {
        {ColourMap::classic, 0, 0, 0, 255, 0},         {ColourMap::classic, 250, 255, 0, 0, 0},
        {ColourMap::viridis, 0, 68, 1, 84, 6},         {ColourMap::viridis, 125, 33, 145, 140, 6},
        {ColourMap::viridis, 250, 253, 231, 37, 6},    {ColourMap::diverging, 0, 33, 102, 172, 0},
        {ColourMap::diverging, 125, 247, 247, 247, 0}, {ColourMap::diverging, 250, 178, 24, 43, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(colour_map_name(c.map)) + " " + std::to_string(c.k));
        View w;
        set_colours(w, c.map);
        const Colour col = colour_at(w, c.k);
        EXPECT_NEAR(int(col & 0xFF), c.r, c.tol);
        EXPECT_NEAR(int((col >> 8) & 0xFF), c.g, c.tol);
        EXPECT_NEAR(int((col >> 16) & 0xFF), c.b, c.tol);
        EXPECT_EQ(colour_at(w, 256), 0xFFFFFFu); // white stays
    }
    // The classic map is set_color's table, entry for entry.
    View a, b;
    set_color(a);
    set_colours(b, ColourMap::classic);
    EXPECT_EQ(a.col, b.col);
    for (const auto& [name, map] : {std::pair{"classic", ColourMap::classic},
                                    {"viridis", ColourMap::viridis},
                                    {"diverging", ColourMap::diverging}})
        EXPECT_EQ(colour_map_named(name), map);
    EXPECT_FALSE(colour_map_named("Viridis"));
}

TEST(ColourRange, ReadFromTwoNumbersLowThenHigh) {
    struct Case {
        const char* text;
        bool ok;
        double lo, hi;
    };
    const Case cases[] = {
        {"0,1.5", true, 0, 1.5}, {"-3,3", true, -3, 3},  {"1e-3,2E1", true, 1e-3, 20},
        {"1,1", false, 0, 0},    {"2,1", false, 0, 0},   {"1", false, 0, 0},
        {"a,1", false, 0, 0},    {"0,nan", false, 0, 0}, {"0,1,2", false, 0, 0},
        {"", false, 0, 0},       {"0,inf", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto r = colour_range_from(c.text, why);
        ASSERT_EQ(r.has_value(), c.ok) << why;
        if (r) {
            EXPECT_EQ(r->lo, c.lo);
            EXPECT_EQ(r->hi, c.hi);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

} // namespace
} // namespace viruraz
