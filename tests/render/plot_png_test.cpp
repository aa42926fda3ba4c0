// Plots as PNG files: the names of the kinds, the frame names, the checks of a path before a run,
// and the files themselves, which hold the colours of the scale.
#include "common/default_state.hpp"
#include "render/plot_png.hpp"
#include "render/qt_surface.hpp"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace viruraz {
namespace {

TEST(FramePath, SixDigitsInTheFolder) {
    EXPECT_EQ(frame_path("out", 100), "out/frame_000100.png");
    EXPECT_EQ(frame_path("out/", 7), "out/frame_000007.png");
    EXPECT_EQ(frame_path("", 0), "frame_000000.png");
    EXPECT_EQ(frame_path("/tmp/a b", 1234567), "/tmp/a b/frame_1234567.png");
}

// Every bad path is reported with what is wrong with it, and nothing is left in the folder.
TEST(CheckPngPath, ReportsWhatIsWrong) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString();
    QFile plain(tmp.filePath("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    struct BadCase {
        std::string path, says;
    };
    const BadCase bad[] = {
        {"", "empty"},
        {dir, "is a folder"},
        {dir + "/", "is a folder"},
        {dir + "/missing/a.png", "does not exist"},
        {dir + "/plain.txt/a.png", "is not a folder"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.path);
        const auto why = check_png_path(c.path);
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    }
    EXPECT_FALSE(check_png_path(dir + "/a.png"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"plain.txt"});
}

TEST(CheckPngPath, ReadOnlyFolder) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::ExeOwner));
    const auto why = check_png_path(tmp.filePath("a.png").toStdString());
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("cannot write"), std::string::npos) << *why;
}

// The colours a PNG file holds.
std::set<QRgb> colours_of(const QString& file) {
    QImage im(file);
    std::set<QRgb> out;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            out.insert(im.pixel(x, y) | 0xFF000000u);
    return out;
}

std::set<QRgb> table_colours(int step) {
    View w;
    set_color(w);
    std::set<QRgb> out;
    for (int k = 0; k <= 250; k += step)
        out.insert(QtSurface::to_qrgb(colour_at(w, k)));
    return out;
}

// A field with speed growing outward and pressure p = x, the whole grid in view: every kind of
// plot written as a 641 × 561 picture in the colours of its plot.
TEST(WritePlotPng, FilesHoldTheColoursOfTheScale) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    auto s = testing::make_state();
    auto w = std::make_unique<View>();
    set_color(*w);
    for (int i = 2; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j) {
            s->u(i, j) = double(i) / s->ny;
            s->v(i, j) = 0.3 * std::sin(j);
            s->p(i, j) = s->x(i, j);
        }
    const ViewParams whole{1, 4800, 4200};
    const QRgb back = QtSurface::to_qrgb(QtSurface::kBackground);
    const QRgb fore = QtSurface::to_qrgb(QtSurface::kForeground);
    for (const Plot kind : {Plot::vectors, Plot::isobars, Plot::grid}) {
        const std::string name(plot_entry(kind).name);
        SCOPED_TRACE(name);
        const QString file = tmp.filePath(QString("%1.png").arg(QString::fromStdString(name)));
        const auto error   = write_plot_png(*s, kind, whole, file.toStdString());
        ASSERT_FALSE(error) << *error;
        const QImage im(file);
        EXPECT_EQ(im.size(), QSize(641, 561));

        const std::set<QRgb> seen = colours_of(file);
        std::set<QRgb> allowed    = table_colours(kind == Plot::isobars ? 5 : 1);
        allowed.insert(back);
        allowed.insert(fore);
        for (const QRgb c : seen)
            EXPECT_TRUE(allowed.count(c)) << std::hex << c;
        EXPECT_TRUE(seen.count(back));
        EXPECT_TRUE(seen.count(fore));
        if (kind == Plot::grid)
            EXPECT_EQ(seen.size(), 2u);
        else
            EXPECT_GT(seen.size(), 40u); // many colours of the scale
        if (kind == Plot::vectors) {
            EXPECT_TRUE(seen.count(qRgb(255, 0, 0))); // the fastest node: col(250)
        }
        if (kind == Plot::isobars) {
            EXPECT_FALSE(seen.count(QtSurface::to_qrgb(colour_at(*w, 5)))); // level 1
        }
    }
    // Only the finished files: no temporary file is left behind.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              (QStringList{"grid.png", "isobars.png", "vectors.png"}));
}

// A file is replaced whole; a bad path fails with the reason and writes nothing.
TEST(WritePlotPng, ReplacesOrFailsCleanly) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    auto s             = testing::make_state();
    const QString file = tmp.filePath("frame.png");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not a picture");
    }
    ASSERT_EQ(write_plot_png(*s, Plot::grid, ViewParams{}, file.toStdString()), std::nullopt);
    EXPECT_EQ(QImage(file).size(), QSize(641, 561));

    const std::string missing = tmp.filePath("no/such/frame.png").toStdString();
    const auto error          = write_plot_png(*s, Plot::vectors, ViewParams{}, missing);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("does not exist"), std::string::npos) << *error;
    EXPECT_NE(error->find(missing), std::string::npos) << *error;
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"frame.png"});
}

// With its colour bar beside it a picture is the same plot, pixel for pixel, in the drawing area:
// only the strip to its right is new, and it holds the bar.
TEST(WritePlotPng, TheBarLeavesThePlotAsItWas) {
    auto s = testing::make_state();
    for (int i = 2; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j) {
            s->u(i, j) = double(i) / s->ny;
            s->v(i, j) = 0.3 * std::sin(j);
            s->p(i, j) = s->x(i, j);
        }
    for (const Plot kind : {Plot::vectors, Plot::isobars, Plot::vorticity, Plot::dye}) {
        SCOPED_TRACE(std::string(plot_entry(kind).name));
        PlotExtras bar;
        bar.bar_beside  = true;
        const auto bare = plot_png_bytes(*s, kind, ViewParams{});
        const auto with = plot_png_bytes(*s, kind, ViewParams{}, bar);
        ASSERT_TRUE(bare && with);
        const QImage a = QImage::fromData(QByteArray::fromStdString(*bare));
        const QImage b = QImage::fromData(QByteArray::fromStdString(*with));
        ASSERT_EQ(a.size(), QSize(641, 561));
        ASSERT_EQ(b.size(), QSize(752, 561));
        // The drawing area's pixels, one by one.
        int differ = 0, first_x = -1, first_y = -1;
        for (int y = 0; y < 561; ++y)
            for (int x = 0; x < 641; ++x)
                if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff) && differ++ == 0) {
                    first_x = x;
                    first_y = y;
                }
        EXPECT_EQ(differ, 0) << "first at " << first_x << ", " << first_y;
        const std::set<QRgb> strip = [&] {
            std::set<QRgb> seen;
            for (int y = 0; y < 561; ++y)
                for (int x = 641; x < 752; ++x)
                    seen.insert(b.pixel(x, y) & 0xffffff);
            return seen;
        }();
        EXPECT_GT(strip.size(), 10u); // the swatches
    }
}

} // namespace
} // namespace viruraz
