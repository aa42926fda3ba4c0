// The isobar plot: the outline around the levels, the crossings of one cell and which of them are
// joined, the colours of the levels, and the cut of cells beyond 24000 twips.
#include "common/default_state.hpp"
#include "display/display.hpp"
#include "display/recording_surface.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace viruraz {
namespace {

using Kind = Primitive::Kind;

// Coloured lines are the isobars; the outline is in the foreground colour.
std::vector<Primitive> isobars(const RecordingSurface& g) {
    std::vector<Primitive> out;
    for (const auto& p : g.primitives)
        if (p.kind == Kind::line && p.colour)
            out.push_back(p);
    return out;
}

// The default grid with the pressure p = f(x, y), plotted in the view given.
// A state and the display's view of it.
struct Plotted {
    std::unique_ptr<State> s = std::make_unique<State>();
    std::unique_ptr<View> w  = std::make_unique<View>();
};

RecordingSurface plot_field(const std::function<double(double, double)>& f, const ViewParams& view,
                            Plotted& d) {
    d.s     = testing::make_state();
    auto& s = d.s;
    auto& w = d.w;
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j)
            s->p(i, j) = f(s->x(i, j), s->y(i, j));
    set_color(*w);
    co_maxmin(*s, *w);
    l_init(*w, view);
    RecordingSurface g;
    cont(*s, *w, g);
    return g;
}

// One cell, nodes 1 = (1, 1), 2 = (1, 2), 3 = (2, 2), 4 = (2, 1), with the corners and pressures
// given, the transform set directly and the levels spaced over [pmin, pmax].
struct Corner {
    double x, y, p;
};
Plotted one_cell(const Corner (&c)[4], double pmin, double pmax, double scl = 100,
                 double xoff = 1000, double yoff = 2000) {
    Plotted d;
    auto& [s, w] = d;
    Params prm;
    prm.nx = 2;
    prm.ny = 2;
    setup(*s, prm);
    const int ci[4] = {1, 1, 2, 2}, cj[4] = {1, 2, 2, 1};
    for (int m = 0; m < 4; ++m) {
        w->xd(ci[m], cj[m]) = c[m].x;
        w->yd(ci[m], cj[m]) = c[m].y;
        s->p(ci[m], cj[m])  = c[m].p;
    }
    w->pmin = pmin;
    w->pmax = pmax;
    w->scl  = scl;
    w->xoff = xoff;
    w->yoff = yoff;
    set_color(*w);
    return d;
}

TEST(Cont, UniformPressureGivesTheOutlineAlone) {
    for (const double p0 : {0.0, 1.5}) {
        SCOPED_TRACE(p0);
        Plotted d;
        const RecordingSurface g = plot_field([&](double, double) { return p0; }, {}, d);
        ASSERT_EQ(g.primitives.size(), 1 + (60 + 80) + (120 + 80));
        EXPECT_EQ(g.primitives[0].kind, Kind::clear);
        EXPECT_EQ(g.count(Kind::line), g.primitives.size() - 1);
        EXPECT_TRUE(isobars(g).empty());
        EXPECT_EQ(g.plots_begun, 1);
        EXPECT_EQ(g.plots_ended, 1);
    }
}

// Wall and seam first, the isobars, then wall, outer ring and seam over them.
TEST(Cont, OutlineFramesTheIsobars) {
    Plotted d;
    const RecordingSurface g = plot_field([](double x, double) { return x; }, {}, d);
    const auto& p            = g.primitives;
    const std::size_t n      = p.size();
    const std::size_t levels = isobars(g).size();
    ASSERT_EQ(n, 1 + 140 + levels + 200);
    for (std::size_t k = 1; k <= 140; ++k)
        EXPECT_FALSE(p[k].colour) << k;
    for (std::size_t k = 141; k < 141 + levels; ++k)
        EXPECT_TRUE(p[k].colour) << k;
    for (std::size_t k = n - 200; k < n; ++k)
        EXPECT_FALSE(p[k].colour) << k;
    // The first outline's 60 wall segments, then seam pairs; the final one has the outer ring.
    EXPECT_NEAR(std::hypot(p[60].x1 - 3500.0, p[60].y1 - 4000.0), 753.77, 0.01);
    EXPECT_NEAR(p[61].y1, 4000, 1e-3);
    EXPECT_NEAR(std::hypot(p[n - 200 + 1].x1 - 3500.0, p[n - 200 + 1].y1 - 4000.0), 16200, 0.01);
}

// Under p = x the isobars are straight lines x = pmin + (k − 1)·Δp: every segment of level k,
// drawn in col(5k), lies on its line; level 1 (pmin itself, below which no node lies) draws
// nothing, every other level draws.
TEST(Cont, LinearPressureGivesStraightIsobarsInTheirColours) {
    Plotted d;
    auto& [s, w]             = d;
    const RecordingSurface g = plot_field([](double x, double) { return x; }, {}, d);
    std::map<Colour, int> level_of;
    for (int k = 1; k <= 50; ++k)
        level_of[colour_at(*w, 5 * k)] = k;
    const double dplev = (w->pmax - w->pmin) / 51;
    std::map<int, int> segments;
    for (const auto& p : isobars(g)) {
        ASSERT_TRUE(level_of.count(*p.colour));
        const int k     = level_of[*p.colour];
        const double xk = w->pmin + (k - 1) * dplev;
        EXPECT_NEAR(p.x1, w->scl * xk + w->xoff, 0.01) << "level " << k;
        EXPECT_NEAR(p.x2, w->scl * xk + w->xoff, 0.01) << "level " << k;
        ++segments[k];
    }
    EXPECT_EQ(segments.count(1), 0u);
    for (int k = 2; k <= 50; ++k)
        EXPECT_GT(segments[k], 0) << "level " << k;
}

// Corners alternating above and below the level (a saddle) give four crossings, and only the
// first two, on edges 1 and 2, are joined. Levels at pmin + (k − 1)/51, k = 1..50; the corners
// at 0 and 1 lie on no level but the first, which draws nothing.
TEST(Cont, SaddleCellJoinsTheCrossingsOnEdgesOneAndTwo) {
    const Corner c[4] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}, {0, 1, 1}};
    auto d            = one_cell(c, 0, 1);
    auto& [s, w]      = d;
    RecordingSurface g;
    cont(*s, *w, g);
    const auto lines = isobars(g);
    ASSERT_EQ(lines.size(), 49u);
    double plev = 0;
    for (int k = 2; k <= 50; ++k) {
        plev += 1.0 / 51;
        SCOPED_TRACE(k);
        const auto& p = lines[std::size_t(k - 2)];
        EXPECT_EQ(*p.colour, colour_at(*w, 5 * k));
        // Edge 1 from (0, 0) to (1, 0) crossed at x = plev; edge 2 from (1, 0) to (1, 1) at
        // y = 1 − plev.
        EXPECT_NEAR(p.x1, 1000 + 100 * plev, 1e-3);
        EXPECT_NEAR(p.y1, 2000, 1e-3);
        EXPECT_NEAR(p.x2, 1000 + 100, 1e-3);
        EXPECT_NEAR(p.y2, 2000 - 100 * (1 - plev), 1e-3);
    }
}

// Edges with an end exactly on the level are not crossed: a cell with a single crossing draws
// nothing. Levels fall on whole numbers here (pmin 0, pmax 51).
TEST(Cont, CornerOnTheLevelIsNoCrossing) {
    const Corner c[4] = {{0, 0, 0}, {1, 0, 2}, {1, 1, 1}, {0, 1, 1}};
    auto d            = one_cell(c, 0, 51);
    auto& [s, w]      = d;
    RecordingSurface g;
    cont(*s, *w, g);
    EXPECT_TRUE(isobars(g).empty());
}

// A cell is dropped when its first crossing lies more than 24000 twips left or right of the
// area's left edge; its second crossing may lie beyond. Edge 1 runs at x = x0, so the first
// crossing is at X = x0 + xoff exactly (scl = 1).
struct CutCase {
    double x0, xoff;
    bool drawn;
};
constexpr CutCase kCutCases[] = {
    {23999, 0, true},   {24000, 0, true},   {24000.5, 0, false},  {24001, 0, false},
    {-24000, 0, true},  {-24001, 0, false}, {4001, 20000, false}, {4000, 20000, true},
    {23999.5, 0, true}, // second crossing at about 24000.5: still drawn
};

TEST(Cont, CellsBeyond24000TwipsAreDropped) {
    for (const auto& c : kCutCases) {
        SCOPED_TRACE(::testing::Message() << "x0 = " << c.x0 << ", xoff = " << c.xoff);
        const Corner corners[4] = {{c.x0, 0, 0}, {c.x0, 1, 1}, {c.x0 + 1, 1, 0}, {c.x0 + 1, 0, 1}};
        auto d                  = one_cell(corners, 0, 1, 1, c.xoff, 2000);
        auto& [s, w]            = d;
        RecordingSurface g;
        cont(*s, *w, g);
        const auto lines = isobars(g);
        EXPECT_EQ(lines.size(), c.drawn ? 49u : 0u);
        for (const auto& p : lines)
            EXPECT_EQ(p.x1, float(c.x0 + c.xoff));
    }
}

// Enlarged far beyond the area, the default grid loses the cells whose first crossing lies past
// 24000 twips, and keeps segments that only end there.
TEST(Cont, EnlargedViewDropsFarCells) {
    const auto f = [](double x, double y) { return x + y; };
    Plotted d;
    const auto whole = isobars(plot_field(f, {1, 3500, 4000}, d));
    const auto big   = isobars(plot_field(f, {45, 3500, 4000}, d));
    EXPECT_LT(big.size(), whole.size());
    bool ends_beyond = false;
    for (const auto& p : big) {
        EXPECT_LE(std::fabs(p.x1), 24000);
        ends_beyond = ends_beyond || std::fabs(p.x2) > 24000;
    }
    EXPECT_TRUE(ends_beyond);
}

} // namespace
} // namespace viruraz
