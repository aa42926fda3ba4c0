// The colour table: telling entries, packed values, the shape of the ramps, and the entries
// that are never written.
#include "display/display.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace viruraz {
namespace {

struct Rgb {
    int red, green, blue;
};

Rgb components(double entry) {
    const auto c = std::uint32_t(entry);
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}

struct ColourCase {
    int index;
    Rgb want;
};
constexpr ColourCase kTableCases[] = {
    {0, {0, 0, 255}},     {1, {0, 10, 255}},    {5, {0, 48, 255}},      {25, {0, 191, 255}},
    {49, {0, 255, 255}},  {50, {0, 255, 255}},  {51, {0, 255, 255}},    {75, {0, 255, 191}},
    {100, {0, 255, 0}},   {101, {10, 255, 0}},  {125, {191, 255, 0}},   {150, {255, 255, 0}},
    {175, {255, 239, 0}}, {200, {255, 191, 0}}, {225, {255, 112, 0}},   {245, {255, 25, 0}},
    {250, {255, 0, 0}},   {251, {0, 0, 0}},     {252, {0, 0, 0}},       {253, {0, 0, 0}},
    {254, {0, 0, 0}},     {255, {0, 0, 0}},     {256, {255, 255, 255}},
};

TEST(ColourTable, TellingEntries) {
    auto w = std::make_unique<View>();
    set_color(*w);
    for (const auto& c : kTableCases) {
        SCOPED_TRACE(c.index);
        const Rgb got = components(w->col[c.index]);
        EXPECT_EQ(got.red, c.want.red);
        EXPECT_EQ(got.green, c.want.green);
        EXPECT_EQ(got.blue, c.want.blue);
    }
}

TEST(ColourTable, PackedValuesRedInTheLowestByte) {
    auto w = std::make_unique<View>();
    set_color(*w);
    EXPECT_EQ(w->col[0], 16711680);   // blue
    EXPECT_EQ(w->col[100], 65280);    // green
    EXPECT_EQ(w->col[250], 255);      // red
    EXPECT_EQ(w->col[256], 16777215); // white
    EXPECT_EQ(colour_at(*w, 200), 255u + 256u * 191u);
}

// Each ramp moves one component monotonically from its start colour to its end colour and holds
// the other two; every entry is a whole colour value of components 0..255.
TEST(ColourTable, RampsRunBlueCyanGreenYellowRed) {
    auto w = std::make_unique<View>();
    set_color(*w);
    for (int i = 0; i <= 250; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w->col[i], std::floor(w->col[i]));
        EXPECT_GE(w->col[i], 0);
        EXPECT_LE(w->col[i], 16777215);
    }
    struct Ramp {
        int from, to;
        int Rgb::*varying;
        int step; // +1 rising, −1 falling
    };
    const Ramp ramps[] = {{0, 50, &Rgb::green, +1},
                          {50, 100, &Rgb::blue, -1},
                          {100, 150, &Rgb::red, +1},
                          {150, 250, &Rgb::green, -1}};
    for (const auto& r : ramps)
        for (int i = r.from; i < r.to; ++i) {
            SCOPED_TRACE(i);
            const Rgb a = components(w->col[i]), b = components(w->col[i + 1]);
            EXPECT_GE((b.*r.varying - a.*r.varying) * r.step, 0);
            for (int Rgb::*held : {&Rgb::red, &Rgb::green, &Rgb::blue})
                if (held != r.varying) {
                    EXPECT_EQ(a.*held, b.*held);
                }
        }
}

TEST(ColourTable, RebuildDoesNotDependOnWhatTheTableHeld) {
    auto fresh = std::make_unique<View>();
    set_color(*fresh);
    for (int k = 251; k <= 255; ++k)
        EXPECT_EQ(fresh->col[k], 0) << k;
    for (int k = 257; k <= 512; ++k)
        EXPECT_EQ(fresh->col[k], 0) << k;

    auto w = std::make_unique<View>();
    w->col.fill(12345.678);
    set_color(*w);
    set_color(*w);
    for (int k = 0; k <= 250; ++k)
        EXPECT_EQ(w->col[k], fresh->col[k]) << k;
    EXPECT_EQ(w->col[256], fresh->col[256]);
}

struct IndexCase {
    double speed, vmax;
    int want;
};
constexpr double kNaN             = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf             = std::numeric_limits<double>::infinity();
constexpr IndexCase kIndexCases[] = {
    {1, 1, 250},        {0.5, 1, 125},  {2, 4, 125}, {0.5016, 2, 62}, // 62.7 rounds down
    {0.999999, 1, 249}, {0.0001, 2, 0}, {0, 1, 0},   {kNaN, 1, 0},
    {kInf, kInf, 0},    {3, 1, 250},    {-1, 1, 0},
};

TEST(SpeedIndex, RoundsDownAndStaysInTheTable) {
    for (const auto& c : kIndexCases) {
        SCOPED_TRACE(::testing::Message() << c.speed << " / " << c.vmax);
        EXPECT_EQ(speed_index(c.speed, c.vmax), c.want);
    }
}

} // namespace
} // namespace viruraz
