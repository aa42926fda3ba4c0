// The window's placement in the settings store: defaults on a first start, the round trip
// through closing and starting again, a minimised close, the exit button, a damaged store.
#include "window_fixture.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace viruraz::testing {
namespace {

struct Stored {
    QString left, top, width, height;
};

void put_stored(QSettings& store, const Stored& v) {
    store.beginGroup("Settings");
    store.setValue("MainLeft", v.left);
    store.setValue("MainTop", v.top);
    store.setValue("MainWidth", v.width);
    store.setValue("MainHeight", v.height);
    store.endGroup();
    store.sync();
}

Stored get_stored(QSettings& store) {
    store.sync();
    store.beginGroup("Settings");
    Stored v{store.value("MainLeft").toString(), store.value("MainTop").toString(),
             store.value("MainWidth").toString(), store.value("MainHeight").toString()};
    store.endGroup();
    return v;
}

// (1000, 1000) and 12800 × 10240 twips, at 15 twips per pixel rounded to the nearest.
const QRect kDefaultPixels(67, 67, 853, 683);

TEST_F(WindowTest, FirstStartTakesTheDefaultPlacement) {
    auto w = open_window();
    EXPECT_EQ(QRect(w->pos(), w->size()), kDefaultPixels);
    EXPECT_TRUE(store()->allKeys().isEmpty()); // loading writes nothing
}

TEST_F(WindowTest, PlacementSurvivesARestart) {
    {
        auto w = open_window();
        w->show();
        w->move(300, 200);
        w->resize(900, 700);
        w->close();
    }
    const Stored v = get_stored(*store());
    EXPECT_EQ(v.left, "4500");
    EXPECT_EQ(v.top, "3000");
    EXPECT_EQ(v.width, "13500");
    EXPECT_EQ(v.height, "10500");
    auto again = open_window();
    EXPECT_EQ(QRect(again->pos(), again->size()), QRect(300, 200, 900, 700));
}

TEST_F(WindowTest, MinimisedCloseAndExitButtonLeaveTheStoreAlone) {
    const Stored kept{"1500", "1500", "9000", "9000"};
    put_stored(*store(), kept);
    {
        auto w = open_window();
        w->show();
        w->move(10, 10);
        w->setWindowState(Qt::WindowMinimized);
        w->close();
    }
    {
        auto w = open_window();
        w->show();
        w->move(10, 10);
        w->Command3->click();
        EXPECT_EQ(rec.ended, 1);
    }
    const Stored v = get_stored(*store());
    EXPECT_EQ(v.left, kept.left);
    EXPECT_EQ(v.top, kept.top);
    EXPECT_EQ(v.width, kept.width);
    EXPECT_EQ(v.height, kept.height);
}

// A stored value and the pixels it gives: its own when sound, else the default.
struct ValueCase {
    const char* text;
    int left, width; // pixels as MainLeft, as MainWidth
};
constexpr ValueCase kValues[] = {{"4500", 300, 300},  {" 4500 ", 300, 300}, {"-300", -20, 853},
                                 {"1000.5", 67, 853}, {"abc", 67, 853},     {"", 67, 853},
                                 {"12abc", 67, 853},  {"nan", 67, 853},     {"inf", 67, 853},
                                 {"-inf", 67, 853},   {"1e30", 67, 853},    {"3e11", 67, 853},
                                 {"0", 0, 853},       {"1499", 100, 853},   {"1500", 100, 100}};

TEST_F(WindowTest, DamagedValuesFallBackToTheirDefaults) {
    for (const auto& c : kValues) {
        SCOPED_TRACE(c.text);
        store()->clear();
        put_stored(*store(), {c.text, "1000", c.text, "10240"});
        auto w = open_window();
        EXPECT_EQ(w->x(), c.left);
        EXPECT_EQ(w->width(), c.width);
        EXPECT_EQ(w->y(), 67);
        EXPECT_EQ(w->height(), 683);
    }
}

TEST_F(WindowTest, UnreadableStoreStillStartsWithDefaults) {
    const QString path = store()->fileName();
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xff\xfe\x00[Settings\nMainLeft=\x01\x02\n=[[[\n", 30);
    }
    auto w = open_window();
    EXPECT_EQ(QRect(w->pos(), w->size()), kDefaultPixels);
    EXPECT_EQ(w->Text1->text(), "61");
}

// A placement applied as stored is stored back, on closing, to the very twips it came from,
// though the pixels round them.
TEST_F(WindowTest, ClosingWhereItWasPlacedStoresThePlacementUnchanged) {
    const Stored cases[] = {{"1000", "1000", "12800", "10240"}, {"1001", "1502", "9007", "7504"}};
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.left.toStdString());
        store()->clear();
        if (c.left != "1000") // the default: a first start
            put_stored(*store(), c);
        {
            auto w = open_window();
            w->show();
            w->close();
        }
        const Stored v = get_stored(*store());
        EXPECT_EQ(v.left, c.left);
        EXPECT_EQ(v.top, c.top);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
    }
}

// A placement that would leave the window out of reach brings it onto the screen's available
// area, no larger than it; the store keeps what it held until the window is closed.
TEST_F(WindowTest, PlacementOutOfReachBringsTheWindowOntoTheScreen) {
    const Stored cases[] = {{"30000", "20000", "12800", "10240"},
                            {"-40000", "1000", "12800", "10240"},
                            {"1000", "1000", "1e7", "1e7"}};
    const QRect area     = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.left.toStdString() + " " + c.width.toStdString());
        store()->clear();
        put_stored(*store(), c);
        auto w = open_window();
        EXPECT_TRUE(area.contains(QRect(w->pos(), w->size()))) << w->x() << "," << w->y();
        const Stored v = get_stored(*store());
        EXPECT_EQ(v.left, c.left);
        EXPECT_EQ(v.width, c.width);
    }
}

TEST_F(WindowTest, StoreTooLargeIsSetAsideUnreadAndDefaultsTaken) {
    const QString path = store()->fileName();
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nMainLeft=4500\n");
        for (int k = 0; k < 20000; ++k)
            f.write(QStringLiteral("Unknown%1=%1\n").arg(k).toUtf8());
    }
    auto w = open_window();
    EXPECT_EQ(QRect(w->pos(), w->size()), kDefaultPixels);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(path + ".damaged"));
    w->show();
    w->close();
    EXPECT_EQ(get_stored(*store()).left, "1000");
    EXPECT_LT(QFileInfo(path).size(), 1000);
}

// A store within the size limit that holds keys the window does not use: the window's values
// are read from it, and closing leaves only the window's own keys.
TEST_F(WindowTest, ClosingKeepsOnlyTheWindowsKeys) {
    {
        const auto s = store();
        put_stored(*s, {"4500", "3000", "13500", "10500"});
        for (int k = 0; k < 2000; ++k)
            s->setValue(QStringLiteral("Settings/Unknown%1").arg(k), k);
        s->setValue("Elsewhere/Key", "x");
        s->sync();
    }
    auto w = open_window();
    EXPECT_EQ(QRect(w->pos(), w->size()), QRect(300, 200, 900, 700));
    w->show();
    w->close();
    QStringList keys = store()->allKeys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"Settings/Figures", "Settings/MainHeight", "Settings/MainLeft",
                                 "Settings/MainTop", "Settings/MainWidth"}));
    EXPECT_EQ(get_stored(*store()).left, "4500");
}

TEST(SingleText, WritesTheShortestDecimalOfASingle) {
    const std::pair<float, const char*> cases[] = {
        {1000.0f, "1000"}, {12795.0f, "12795"}, {-300.0f, "-300"}, {1000.5f, "1000.5"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(single_text(value), text);
}

} // namespace
} // namespace viruraz::testing
