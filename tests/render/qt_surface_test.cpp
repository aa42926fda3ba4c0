// The Qt raster surface: its size at each device pixel ratio, where lines and points land, plain
// overwrite without antialiasing, clipping far endpoints, and text over the picture.
#include "render/qt_surface.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace viruraz {
namespace {

const QRgb kBack = QtSurface::to_qrgb(QtSurface::kBackground);
const QRgb kFore = QtSurface::to_qrgb(QtSurface::kForeground);

// Device pixels that differ from the background.
std::set<std::pair<int, int>> drawn(const QImage& im) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < im.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(im.constScanLine(y));
        for (int x = 0; x < im.width(); ++x)
            if (row[x] != kBack)
                out.insert({x, y});
    }
    return out;
}

std::set<std::pair<int, int>> run(int x0, int x1, int y) {
    std::set<std::pair<int, int>> out;
    for (int x = x0; x <= x1; ++x)
        out.insert({x, y});
    return out;
}

struct RatioCase {
    qreal dpr;
    int width, height;
};
constexpr RatioCase kRatioCases[] = {{1, 641, 561}, {2, 1282, 1122}, {1.5, 962, 842}};

TEST(QtSurface, AreaSizeAtEachPixelRatio) {
    for (const auto& c : kRatioCases) {
        SCOPED_TRACE(c.dpr);
        const QtSurface g(c.dpr);
        EXPECT_EQ(g.image().width(), c.width);
        EXPECT_EQ(g.image().height(), c.height);
        EXPECT_EQ(g.image().devicePixelRatio(), c.dpr);
        EXPECT_TRUE(drawn(g.image()).empty()); // the background from the start
    }
    EXPECT_EQ(QtSurface(0).image().width(), 641); // a ratio that is no ratio counts as 1
    EXPECT_EQ(QtSurface(std::nan("")).image().width(), 641);
}

TEST(QtSurface, ClassicFrameAndHighlightColours) {
    const QtSurface g;
    EXPECT_EQ(g.background(), 0x000000u);
    EXPECT_EQ(g.foreground(), 0xFFFFFFu);
    EXPECT_EQ(QtSurface::to_qrgb(255), qRgb(255, 0, 0)); // red in the lowest byte
    EXPECT_EQ(QtSurface::to_qrgb(65280), qRgb(0, 255, 0));
    EXPECT_EQ(QtSurface::to_qrgb(16711680), qRgb(0, 0, 255));
}

// A twip point (x, y) lands on device pixel (⌊x·dpr/15⌋, ⌊y·dpr/15⌋); lines cover both ends.
TEST(QtSurface, LinesLandOnTheirPixels) {
    {
        QtSurface g;
        g.line(150, 300, 450, 300);
        EXPECT_EQ(drawn(g.image()), run(10, 30, 20));
    }
    {
        QtSurface g;
        g.line(157, 307, 464.9f, 314.9f); // within the same pixels as above, one pixel longer
        EXPECT_EQ(drawn(g.image()), run(10, 30, 20));
    }
    {
        QtSurface g;
        g.line(3000, 1500, 3000, 3000); // vertical
        std::set<std::pair<int, int>> want;
        for (int y = 100; y <= 200; ++y)
            want.insert({200, y});
        EXPECT_EQ(drawn(g.image()), want);
    }
    {
        QtSurface g;
        g.line(0, 0, 1500, 1500); // diagonal
        std::set<std::pair<int, int>> want;
        for (int k = 0; k <= 100; ++k)
            want.insert({k, k});
        EXPECT_EQ(drawn(g.image()), want);
    }
    {
        QtSurface g(2);
        g.line(150, 300, 450, 300);
        EXPECT_EQ(drawn(g.image()), run(20, 60, 40)); // one device pixel wide
    }
}

TEST(QtSurface, PointsLandWhereLineEndsDo) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> X(0, kAreaWidth - 1), Y(0, kAreaHeight - 1);
    for (const qreal dpr : {1.0, 2.0, 1.25}) {
        QtSurface g(dpr);
        for (int n = 0; n < 50; ++n) {
            const float x = X(rng), y = Y(rng);
            SCOPED_TRACE(::testing::Message() << dpr << ": " << x << ", " << y);
            g.clear();
            g.set_point(x, y, 255);
            const QPoint p = g.device_pixel(x, y);
            EXPECT_EQ(drawn(g.image()), (std::set<std::pair<int, int>>{{p.x(), p.y()}}));
            EXPECT_EQ(g.image().pixel(p), qRgb(255, 0, 0));
        }
    }
}

// What a line draws replaces what was there: a second line over a first, the same line again, a
// sloped line without blended pixels.
TEST(QtSurface, PlainOverwriteWithoutAntialiasing) {
    QtSurface once, twice;
    for (QtSurface* g : {&once, &twice}) {
        g->line(100, 200, 5000, 3100, 255);
        g->line(4000, 100, 100, 8000, 65280);
    }
    twice.line(4000, 100, 100, 8000, 65280);
    EXPECT_EQ(once.image(), twice.image());

    std::set<QRgb> colours;
    for (int y = 0; y < once.image().height(); ++y)
        for (int x = 0; x < once.image().width(); ++x)
            colours.insert(once.image().pixel(x, y));
    EXPECT_EQ(colours, (std::set<QRgb>{kBack, qRgb(255, 0, 0), qRgb(0, 255, 0)}));

    // Where they cross the later line shows.
    QtSurface red;
    red.line(0, 4000, 9600, 4000, 255);
    red.line(4500, 0, 4500, 8400, 16711680);
    EXPECT_EQ(red.image().pixel(300, 266), qRgb(0, 0, 255));
}

// Endpoints far outside the area, negative ones too, still draw the visible part; ends that are
// not numbers draw nothing.
TEST(QtSurface, FarEndpointsAreClipped) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        QtSurface g;
        g.line(-1e7f, 4000, 1e7f, 4000);
        EXPECT_EQ(drawn(g.image()), run(0, 640, 266));
    }
    {
        QtSurface g;
        g.line(-1e30f, -1e30f, 1e30f, 1e30f);
        EXPECT_FALSE(drawn(g.image()).empty());
    }
    {
        QtSurface g;
        g.line(nan, 100, 200, 300);
        g.line(100, inf, 200, 300, 255);
        g.line(-inf, 4000, inf, 4000);
        g.set_point(nan, 5);
        EXPECT_TRUE(drawn(g.image()).empty());
    }
}

TEST(QtSurface, ClearGivesTheBackground) {
    QtSurface g(2);
    g.begin_plot();
    g.line(0, 0, 9615, 8415);
    g.set_point(4500, 100, 255);
    g.end_plot();
    g.clear();
    EXPECT_TRUE(drawn(g.image()).empty());
    EXPECT_EQ(g.image().pixel(0, 0), kBack);
}

// A plot drawn with the painter kept open gives the picture of the same operations one by one.
TEST(QtSurface, OnePainterPerPlotDrawsTheSame) {
    QtSurface scoped(2), single(2);
    const auto draw = [](QtSurface& g) {
        g.clear();
        for (int k = 0; k < 200; ++k)
            g.line(float(47 * k % 9615), float(31 * k % 8415), float(13 * k % 9615),
                   float(71 * k % 8415), Colour(k * 83941) & 0xFFFFFF);
        g.line(10, 10, 9000, 20);
        g.set_point(4500, 100);
        g.set_point(4600, 200, 255);
    };
    {
        const PlotScope plot(scoped);
        const PlotScope nested(scoped);
        draw(scoped);
    }
    draw(single);
    EXPECT_EQ(scoped.image(), single.image());
    scoped.end_plot(); // an end without a begin changes nothing
    scoped.line(0, 0, 15, 0);
    EXPECT_EQ(scoped.image().pixel(0, 0), kFore);
}

// The text is drawn in the foreground colour to the right of and below the text position, the
// letters alone: what lies between them stays as it was.
TEST(QtSurface, PrintDrawsLettersAtTheTextPosition) {
    QtSurface g;
    g.line(0, 1000, 9600, 1000, 255); // a red line through the text
    const QImage before = g.image();
    g.set_point(4500, 900, 65280);
    g.print("Computation was stop by overflow!");
    const QImage& im = g.image();
    int letters = 0, red_kept = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            const QRgb now = im.pixel(x, y), was = before.pixel(x, y);
            if (now == was)
                continue;
            ++letters;
            if (now != qRgb(0, 255, 0)) { // the point itself, at (300, 60)
                EXPECT_EQ(now, kFore) << x << ", " << y;
            }
            EXPECT_GE(x, 300);
            EXPECT_GE(y, 60);
        }
    for (int x = 0; x < im.width(); ++x)
        red_kept += im.pixel(x, 66) == qRgb(255, 0, 0);
    EXPECT_GT(letters, 100);
    EXPECT_GT(red_kept, 300); // only the letters cover the line
}

} // namespace
} // namespace viruraz
