// The dye plot: every particle drawn where it is, coloured by its age on the bar's scale of ages.
#include "analysis/tracers.hpp"
#include "common/default_state.hpp"
#include "display/dye_plot.hpp"
#include "display/plots.hpp"
#include "display/recording_surface.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace viruraz {
namespace {

using Kind = Primitive::Kind;

TEST(DyePlot, EachParticleADotAtItsPlaceColouredByAge) {
    auto s = testing::make_state();
    s->t   = 3;
    Tracers tr(*s, {}, 16);
    // Released at t = 0, 1, 2 and 3: ages 3, 2, 1 and 0, oldest first.
    const Tracer ps[] = {{1, 0, 0}, {0, 2, 1}, {-1.5, -1, 2}, {3, 0.5, 3}};
    for (const Tracer& p : ps)
        tr.add(p);
    struct Case {
        std::optional<ColourRange> range;
        int want[4]; // colour index of each particle
    };
    const Case cases[] = {{std::nullopt, {250, 166, 83, 0}}, // ages over 0..3
                          {ColourRange{1, 2}, {250, 250, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range ? "fixed range" : "ages of the dye");
        auto w = std::make_unique<View>();
        set_color(*w);
        RecordingSurface g;
        fit_and_draw(*s, Plot::dye, ViewParams{}, {ColourMap::classic, c.range, &tr, false}, *w, g);
        const ColourKey key = *colour_key(Plot::dye, *w);
        EXPECT_EQ(key.quantity, "age");
        EXPECT_EQ(key.values.front(), c.range ? 1 : 0);
        EXPECT_EQ(key.values.back(), c.range ? 2 : 3);
        std::vector<Primitive> dots;
        for (const Primitive& p : g.of_kind(Kind::line))
            if (p.colour)
                dots.push_back(p);
        ASSERT_EQ(dots.size(), 2 * tr.size());
        for (std::size_t k = 0; k < tr.size(); ++k) {
            SCOPED_TRACE(k);
            const Primitive& top = dots[2 * k];
            EXPECT_NEAR(top.x1, w->scl * ps[k].x + w->xoff, 1e-2);
            EXPECT_NEAR(top.y1, w->yoff - w->scl * ps[k].y, 1e-2);
            EXPECT_EQ(*top.colour, colour_at(*w, c.want[k]));
            EXPECT_EQ(*dots[2 * k + 1].colour, *top.colour);
        }
    }
}

// Without dye the plot is the wall and the outer ring on a cleared area.
TEST(DyePlot, WithoutDyeTheOutlinesAlone) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    set_color(*w);
    RecordingSurface g;
    fit_and_draw(*s, Plot::dye, ViewParams{}, *w, g);
    EXPECT_EQ(g.primitives.front().kind, Kind::clear);
    EXPECT_EQ(g.count(Kind::line), std::size_t(2 * (s->nx - 1)));
}

} // namespace
} // namespace viruraz
