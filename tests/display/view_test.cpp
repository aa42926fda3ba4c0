// View fitting: the extents, speed and pressure range of co_maxmin, and the screen transform of
// l_init with its aspect rule and the three view texts.
#include "common/default_state.hpp"
#include "display/display.hpp"

#include <gtest/gtest.h>

namespace viruraz {
namespace {

constexpr double kOuterDiameter = 21.49191279478216; // twice the default outer radius

TEST(CoMaxmin, DefaultGridExtentsAndCopies) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    co_maxmin(*s, *w);
    EXPECT_NEAR(w->xwid, kOuterDiameter, 1e-12);
    EXPECT_NEAR(w->ywid, kOuterDiameter, 1e-12);
    EXPECT_NEAR(w->xsum, 0, 1e-12);
    EXPECT_NEAR(w->ysum, 0, 1e-12);
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j) {
            ASSERT_EQ(w->xd(i, j), s->x(i, j));
            ASSERT_EQ(w->yd(i, j), s->y(i, j));
        }
}

TEST(CoMaxmin, FlowAtRestHasNoSpeed) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    co_maxmin(*s, *w);
    EXPECT_EQ(w->vmax, 0);
    EXPECT_EQ(w->pmax, 0);
    EXPECT_EQ(w->pmin, 0);
}

TEST(CoMaxmin, UniformPressureGivesOneValue) {
    for (const double p0 : {2.5, -3.0, 0.0, 1e12}) {
        SCOPED_TRACE(p0);
        auto s = testing::make_state();
        auto w = std::make_unique<View>();
        for (int i = 1; i <= s->ny; ++i)
            for (int j = 1; j <= s->nx; ++j)
                s->p(i, j) = p0;
        co_maxmin(*s, *w);
        EXPECT_EQ(w->pmax, p0);
        EXPECT_EQ(w->pmin, p0);
    }
}

// The extremes come from the nodes i = 1..ny, j = 1..nx alone, corners included, ghosts not.
TEST(CoMaxmin, ExtremesOverTheNodesOnly) {
    auto s       = testing::make_state();
    auto w       = std::make_unique<View>();
    s->u(41, 61) = 3;
    s->v(41, 61) = -4;
    s->p(1, 1)   = -7;
    s->p(41, 61) = 9;
    s->u(0, 0)   = 100; // ghosts
    s->v(42, 62) = 100;
    s->p(0, 5)   = -1000;
    s->p(42, 62) = 1000;
    co_maxmin(*s, *w);
    EXPECT_EQ(w->vmax, 5);
    EXPECT_EQ(w->pmin, -7);
    EXPECT_EQ(w->pmax, 9);
}

TEST(LInit, DefaultViewFitsTheGridByItsHeight) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    co_maxmin(*s, *w);
    l_init(*w, ViewParams{});
    EXPECT_DOUBLE_EQ(w->scl, 4.5 * (7200 / w->ywid)); // the width rule would give 9600/xwid
    EXPECT_NEAR(w->scl, 1507.54, 0.005);
    EXPECT_NEAR(w->xoff, 3500, 1e-9);
    EXPECT_NEAR(w->yoff, 4000, 1e-9);
    // The wall, radius 0.5, is a circle of about 754 twips around (3500, 4000).
    EXPECT_NEAR(w->scl * w->xd(1, 1) + w->xoff - 3500, 753.77, 0.01);
}

// Boxes flatter than 640:480 fit by their width into 9600 twips, others by their height into
// 7200; exactly 640:480 takes the height rule, which gives the same scale.
struct BoxCase {
    double xwid, ywid, want_scl;
};
constexpr BoxCase kBoxCases[] = {
    {640, 480, 15}, {1280, 480, 7.5}, {640, 960, 7.5},   {6.4, 4.8, 1500},
    {100, 10, 96},  {10, 100, 72},    {640, 479.99, 15}, // just flatter: width rule
};

TEST(LInit, BoxFitsInto9600By7200) {
    for (const auto& c : kBoxCases) {
        SCOPED_TRACE(::testing::Message() << c.xwid << " x " << c.ywid);
        auto s  = std::make_unique<State>();
        auto w  = std::make_unique<View>();
        w->xwid = c.xwid;
        w->ywid = c.ywid;
        l_init(*w, view_params_from({"1", "0", "0"}));
        EXPECT_NEAR(w->scl, c.want_scl, 1e-9 * c.want_scl);
    }
}

// The view texts go through the numeric-prefix rule at every call; a box of 640 × 480 (scale 15
// at Scale 1) centred at (10, 20).
struct ViewCase {
    ViewTexts view;
    double scl, xoff, yoff;
};
const ViewCase kViewCases[] = {
    {{"4.5", "3500", "4000"}, 67.5, 3500 - 67.5 * 10, 4000 + 67.5 * 20},
    {{"0", "3500", "4000"}, 0, 3500, 4000},
    {{"", "3500", "4000"}, 0, 3500, 4000},
    {{"abc", "3500", "4000"}, 0, 3500, 4000},
    {{"2x", "1 000", "-50"}, 30, 1000 - 300, -50 + 600},
    {{"-1", "3500", "4000"}, -15, 3500 + 150, 4000 - 300},
    {{"1E1", "", "x"}, 150, -1500, 3000},
};

TEST(LInit, ViewTextsByTheNumericPrefix) {
    for (const auto& c : kViewCases) {
        SCOPED_TRACE(::testing::Message()
                     << '"' << c.view.scale << "\" \"" << c.view.xo << "\" \"" << c.view.yo << '"');
        auto s  = std::make_unique<State>();
        auto w  = std::make_unique<View>();
        w->xwid = 640;
        w->ywid = 480;
        w->xsum = 20;
        w->ysum = 40;
        l_init(*w, view_params_from(c.view));
        EXPECT_DOUBLE_EQ(w->scl, c.scl);
        EXPECT_DOUBLE_EQ(w->xoff, c.xoff);
        EXPECT_DOUBLE_EQ(w->yoff, c.yoff);
    }
}

// Scale 0 draws every node at (Xo, Yo); a negative Scale turns the picture half round it.
TEST(LInit, ScaleZeroAndNegativeScale) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    co_maxmin(*s, *w);
    struct Transform {
        double scl, xoff, yoff;
    };
    const auto view = [&](const char* scale) {
        l_init(*w, view_params_from({scale, "3500", "4000"}));
        return Transform{w->scl, w->xoff, w->yoff};
    };
    const Transform plus = view("4.5"), minus = view("-4.5"), zero = view("0");
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j) {
            const double x = w->xd(i, j), y = w->yd(i, j);
            EXPECT_EQ(zero.scl * x + zero.xoff, 3500);
            EXPECT_EQ(zero.yoff - zero.scl * y, 4000);
            EXPECT_NEAR(minus.scl * x + minus.xoff - 3500, -(plus.scl * x + plus.xoff - 3500),
                        1e-6);
            EXPECT_NEAR(minus.yoff - minus.scl * y - 4000, -(plus.yoff - plus.scl * y - 4000),
                        1e-6);
        }
}

// The mouse's view: zooming keeps the flow point under the cursor where it is drawn, for any
// view and either aspect rule; panning moves every point by the drag; flow_point undoes the
// screen transform.
TEST(MouseView, ZoomKeepsThePointUnderTheCursor) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    co_maxmin(*s, *w);
    struct Case {
        ViewParams view;
        double X, Y, factor;
    };
    const Case cases[] = {
        {{4.5, 3500, 4000}, 3500, 4000, 1.25}, // about the centre: Xo and Yo stay
        {{4.5, 3500, 4000}, 6000, 1500, 1.25},
        {{4.5, 3500, 4000}, 0, 8000, 0.8},
        {{1, -200, 9000}, 4321, 1234, 2},
        {{-2, 3500, 4000}, 5000, 5000, 1.5}, // a picture turned by a negative Scale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.X << "," << c.Y << " x" << c.factor);
        l_init(*w, c.view);
        const auto before = flow_point(*w, c.X, c.Y);
        ASSERT_TRUE(before);
        const ViewParams zoomed = zoom_about(c.view, c.X, c.Y, c.factor);
        EXPECT_DOUBLE_EQ(zoomed.scale, c.view.scale * c.factor);
        l_init(*w, zoomed);
        const auto after = flow_point(*w, c.X, c.Y);
        ASSERT_TRUE(after);
        EXPECT_NEAR((*after)[0], (*before)[0], 1e-12);
        EXPECT_NEAR((*after)[1], (*before)[1], 1e-12);
        // The point is drawn where the cursor is.
        EXPECT_NEAR(w->scl * (*before)[0] + w->xoff, c.X, 1e-9);
        EXPECT_NEAR(w->yoff - w->scl * (*before)[1], c.Y, 1e-9);
    }
}

TEST(MouseView, PanMovesThePictureByTheDrag) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    co_maxmin(*s, *w);
    const ViewParams view{4.5, 3500, 4000};
    l_init(*w, view);
    const auto p           = flow_point(*w, 1000, 2000);
    const ViewParams moved = pan_by(view, 300, -450);
    EXPECT_EQ(moved.scale, 4.5);
    l_init(*w, moved);
    const auto q = flow_point(*w, 1300, 1550); // the same flow point, moved with the drag
    ASSERT_TRUE(p && q);
    EXPECT_NEAR((*q)[0], (*p)[0], 1e-12);
    EXPECT_NEAR((*q)[1], (*p)[1], 1e-12);
}

TEST(MouseView, FlowPointOfTheCentreAndOfADegenerateView) {
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    co_maxmin(*s, *w);
    l_init(*w, ViewParams{4.5, 3500, 4000});
    const auto centre = flow_point(*w, 3500, 4000); // the cylinder's centre, to rounding
    ASSERT_TRUE(centre);
    EXPECT_NEAR((*centre)[0], 0, 1e-9);
    EXPECT_NEAR((*centre)[1], 0, 1e-9);
    const auto up = flow_point(*w, 3500, 4000 - w->scl); // y grows upward on the picture
    ASSERT_TRUE(up);
    EXPECT_NEAR((*up)[1], 1, 1e-9);
    l_init(*w, ViewParams{0, 3500, 4000}); // Scale 0: every node on one point
    EXPECT_FALSE(flow_point(*w, 3500, 4000));
}

} // namespace
} // namespace viruraz
