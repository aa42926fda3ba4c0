// Pictures from the batch runner: the plot of the last field as PNG, numbered frames, and the
// refusal of bad picture options before anything is computed.
#include "batch_fixture.hpp"

#include <QColor>
#include <QImage>
#include <set>

namespace viruraz::testing {
namespace {

using PicturesRun = BatchRun;

// The distinct colours of an image.
std::set<QRgb> colours_of(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            seen.insert(image.pixel(x, y) & 0xffffff);
    return seen;
}

// The drawing area, 641 × 561 pixels, and for a plot of many colours the strip of its colour
// bar to the right, 111 pixels.
TEST_F(PicturesRun, EveryPlotGivesAPictureOfTheDrawingArea) {
    struct Case {
        const char* plot;
        int width;
    };
    for (const Case c : {Case{"vectors", 752},
                         {"isobars", 752},
                         {"grid", 641},
                         {"vorticity", 752},
                         {"dye", 752}}) {
        SCOPED_TRACE(c.plot);
        const std::string name = std::string(c.plot) + ".png";
        const Finished f       = run({"--steps", "30", "--quiet", "--png", name, "--plot", c.plot});
        ASSERT_EQ(f.status, 0) << f.err;
        const QImage image(QString::fromStdString(at(name).string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), 561);
        EXPECT_GT(colours_of(image).size(), std::string(c.plot) == "grid" ? 1u : 10u);
    }
}

TEST_F(PicturesRun, VectorsHoldTheColoursOfTheScale) {
    const Finished f = run({"--steps", "30", "--quiet", "--png", "v.png"});
    ASSERT_EQ(f.status, 0) << f.err;
    const auto seen = colours_of(QImage(QString::fromStdString(at("v.png").string())));
    EXPECT_TRUE(seen.count(qRgb(255, 0, 0) & 0xffffff)) << "the fastest node is drawn in red";
    EXPECT_TRUE(seen.count(qRgb(0, 0, 0) & 0xffffff)) << "the background";
}

TEST_F(PicturesRun, FramesEveryNSteps) {
    std::filesystem::create_directory(at("film"));
    const Finished f = run({"--steps", "25", "--quiet", "--frames", "film", "--frame-every", "10"});
    ASSERT_EQ(f.status, 0) << f.err;
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(at("film")))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"frame_000010.png", "frame_000020.png"}));
}

TEST_F(PicturesRun, NoPictureOfAnOverflowedField) {
    const Finished f = run({"--nx", "11", "--ny", "11", "--dt", "10", "--quiet", "--png", "x.png"});
    EXPECT_EQ(f.status, 3);
    EXPECT_FALSE(std::filesystem::exists(at("x.png")));
}

TEST_F(PicturesRun, BadPictureOptionsAreRefusedBeforeTheRun) {
    struct Case {
        std::vector<std::string> args;
        const char* names;
    };
    const Case cases[] = {
        {{"--png", "missing/x.png"}, "--png"},
        {{"--png", "."}, "--png"},
        {{"--frames", "/dev/null/frames"}, "--frames"}, // a folder that cannot be made
        {{"--plot", "streamlines", "--png", "x.png"}, "--plot"},
        {{"--colours", "rainbow", "--png", "x.png"}, "--colours"},
        {{"--colour-range", "2,1", "--png", "x.png"}, "--colour-range"},
        {{"--colour-range", "1,1", "--png", "x.png"}, "--colour-range"},
        {{"--colour-range", "low,high", "--png", "x.png"}, "--colour-range"},
        {{"--colour-range", "3", "--png", "x.png"}, "--colour-range"},
        {{"--frame-every", "5"}, "--frame-every"},
        {{"--frames", ".", "--frame-every", "0"}, "--frame-every"},
        {{"--scale", "big"}, "--scale"},
        {{"--xo", "nan"}, "--xo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        const Finished f = run(c.args);
        EXPECT_EQ(f.status, 2);
        EXPECT_NE(f.err.find(c.names), std::string::npos) << f.err;
        EXPECT_EQ(f.err.find("steps/s"), std::string::npos) << "nothing was computed";
    }
}

} // namespace
} // namespace viruraz::testing
