// The force chart: a PNG of the right size with both histories drawn, written only where it can
// be, and never over the target with half a picture.
#include "common/scratch.hpp"
#include "render/force_chart.hpp"

#include <QColor>
#include <QImage>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace viruraz {
namespace {

namespace fs = std::filesystem;

struct Histories {
    std::vector<double> t, cd, cl;
};

// An impulsive start, then a shedding wake under the ten-step oscillation.
Histories shedding_run() {
    Histories h;
    for (int k = 1; k <= 6000; ++k) {
        const double t = 0.01 * k, w = 0.03 * std::sin(0.2 * M_PI * k);
        h.t.push_back(t);
        h.cd.push_back(k < 5 ? 150.0 : 1.35 + 0.01 * std::cos(4 * M_PI * t / 6.5) + w);
        h.cl.push_back(k < 5 ? -8.0 : 0.32 * std::sin(2 * M_PI * t / 6.5) + w);
    }
    return h;
}

// Pixels of a colour close to `c` in the rows [y0, y1).
int pixels_like(const QImage& img, QColor c, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green())
                    + std::abs(p.blue() - c.blue())
                < 40)
                ++n;
        }
    return n;
}

class ForceChart : public ::testing::Test {
protected:
    testing::ScratchDir dir_;
};

TEST_F(ForceChart, DrawsBothHistoriesIntoAPng) {
    const Histories h     = shedding_run();
    const std::string png = (dir_ / "forces.png").string();
    ASSERT_EQ(write_force_chart(png, h.t, h.cd, h.cl, "Re 100"), std::nullopt);
    const QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(1000, 700));
    // The smoothed drag in blue on the upper half, the smoothed lift in red on the lower: the
    // impulsive start has not squeezed them into a flat line.
    EXPECT_GT(pixels_like(img, QColor(0x1f, 0x5f, 0xb4), 0, 350), 2000);
    EXPECT_GT(pixels_like(img, QColor(0xc0, 0x39, 0x2b), 350, 700), 2000);
    EXPECT_LT(pixels_like(img, QColor(0xc0, 0x39, 0x2b), 0, 350), 100);
}

TEST_F(ForceChart, RefusesWhatItCannotWriteAndLeavesNothing) {
    const Histories h = shedding_run();
    const auto missing =
        write_force_chart((dir_ / "no-such-folder" / "f.png").string(), h.t, h.cd, h.cl, "Re 100");
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("no-such-folder"), std::string::npos) << *missing;

    const std::vector<double> none;
    const auto empty = write_force_chart((dir_ / "empty.png").string(), none, none, none, "x");
    ASSERT_TRUE(empty);
    EXPECT_NE(empty->find("no force history"), std::string::npos) << *empty;
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

} // namespace
} // namespace viruraz
