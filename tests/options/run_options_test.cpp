// The run and view options as both programs convert them: grids whose outer ring lies beyond
// any sensible distance, or whose spacing shrinks outward, are refused with a growth ratio that
// puts it about 20 diameters out; view values that cannot draw are refused with the range
// accepted; every grid the validation runs on, and the window's defaults, are accepted.
#include "grid/grid.hpp"
#include "options/run_options.hpp"

#include <gtest/gtest.h>
#include <variant>

namespace viruraz::options {
namespace {

// The run texts of the defaults with the grid nx × ny and growth ratio gr.
RunTexts grid_texts(int nx, int ny, const std::string& gr) {
    RunTexts in = run_texts(Params{}, 100);
    in.nx       = std::to_string(nx);
    in.ny       = std::to_string(ny);
    in.gr       = gr;
    return in;
}

TEST(RunOptions, AcceptsTheGridsRunsAreMadeOn) {
    struct Case {
        int nx, ny;
        const char* gr;
    };
    constexpr Case kAccepted[] = {{61, 41, "1.155"},    {61, 46, "1.155"},  {61, 51, "1.155"},
                                  {121, 81, "1.155"},   {61, 88, "1.155"},  {121, 81, "1.0627"},
                                  {121, 101, "1.0627"}, {121, 81, "1.074"}, {11, 11, "1.155"},
                                  {4, 4, "1.155"},      {61, 41, "1"},      {299, 500, "1.0066"},
                                  {200, 150, "1.0332"}};
    for (const auto& c : kAccepted) {
        SCOPED_TRACE(::testing::Message() << c.nx << " x " << c.ny << ", gr " << c.gr);
        const auto r = convert_run(grid_texts(c.nx, c.ny, c.gr));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->prm.ny, c.ny);
    }
}

TEST(RunOptions, RefusesGridsThatCannotWork) {
    using Why = RunRefusal::Why;
    struct Case {
        int ny;
        const char* gr;
        Why why;
        const char* says;
    };
    const Case kRefused[] = {
        {150, "1.155", Why::too_far,
         "--gr = 1.155 puts the outer of 150 rings 6.81e+07 diameters from the centre, beyond "
         "the 10000 a run accepts (--gr 1.0332 puts it about 20 diameters out)"},
        {89, "1.155", Why::too_far, "--gr = 1.155 puts the outer of 89 rings 1.04e+04"},
        {500, "1.1", Why::too_far, "(--gr 1.0066 puts it about 20 diameters out)"},
        {4, "2000", Why::too_far, "(--gr 62 puts it about 20 diameters out)"},
        {41, "0.5", Why::shrinks,
         "--gr = 0.5 narrows each ring spacing outward, so the 41 rings end 0.01 diameters from "
         "the wall: it must be 1 or more (--gr 1.178 puts the outer ring about 20 diameters "
         "from the centre)"},
        {500, "0.999", Why::shrinks, "--gr = 0.999 narrows each ring spacing outward"},
        {41, "1e10", Why::no_grid, "--gr = 1e+10 gives no grid of 41 rings"},
        {41, "1e-300", Why::no_grid, "--gr = 1e-300 gives no grid of 41 rings"},
    };
    for (const auto& c : kRefused) {
        SCOPED_TRACE(::testing::Message() << c.ny << " rings, gr " << c.gr);
        const RunTexts in = grid_texts(61, c.ny, c.gr);
        const auto read   = read_run(in);
        ASSERT_TRUE(std::holds_alternative<RunRefusal>(read));
        const RunRefusal& r = std::get<RunRefusal>(read);
        EXPECT_EQ(r.param, RunParam::gr);
        EXPECT_EQ(r.why, c.why);
        const auto converted = convert_run(in);
        ASSERT_FALSE(converted);
        EXPECT_NE(converted.error().find(c.says), std::string::npos) << converted.error();
        EXPECT_EQ(converted.error().find('\n'), std::string::npos); // one line
    }
}

// The growth ratio named puts the outer ring within 1 % of the 20 diameters it is named for.
TEST(RunOptions, NamedGrowthRatioPutsTheOuterRingAbout20DiametersOut) {
    for (const int ny : {4, 5, 21, 41, 81, 150, 300, 500}) {
        SCOPED_TRACE(ny);
        const std::string text = growth_ratio_for(ny, 20);
        const double gr        = std::stod(text);
        EXPECT_GT(gr, 1);
        EXPECT_NEAR(ring_radius(ny, gr), 20, 0.2) << text;
    }
}

TEST(ViewOptions, RefusesViewsThatCannotDrawAndAcceptsTheRest) {
    struct Case {
        const char* option;
        const char* value;
        const char* says; // nullptr: accepted
    };
    constexpr const char* kScales  = "--scale must be a number from 0.01 to 1e+06, or from -1e+06 "
                                     "to -0.01 to turn the picture round (it is ";
    constexpr const char* kCentres = " must be a number of twips from -1e+09 to 1e+09 (it is ";
    const Case cases[]             = {
                    {"--scale", "0", kScales},     {"--scale", "1e300", kScales},
                    {"--scale", "0.001", kScales}, {"--scale", "-1e-5", kScales},
                    {"--scale", "2e6", kScales},   {"--scale", "inf", "--scale must be a finite number"},
                    {"--xo", "1e300", kCentres},   {"--xo", "-2e9", kCentres},
                    {"--yo", "1e10", kCentres},    {"--scale", "4.5", nullptr},
                    {"--scale", "-4.5", nullptr},  {"--scale", "0.01", nullptr},
                    {"--scale", "1e6", nullptr},   {"--scale", "2.5", nullptr},
                    {"--xo", "2500", nullptr},     {"--xo", "0", nullptr},
                    {"--xo", "-1e9", nullptr},     {"--yo", "1e9", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.option << " " << c.value);
        ViewTexts in                                = view_texts(Plot::vectors, ViewParams{});
        (std::string(c.option) == "--scale" ? in.scale
         : std::string(c.option) == "--xo"  ? in.xo
                                            : in.yo) = c.value;
        const auto v                                = convert_view(in);
        if (!c.says) {
            EXPECT_TRUE(v) << v.error();
            continue;
        }
        ASSERT_FALSE(v);
        EXPECT_NE(v.error().find(c.says), std::string::npos) << v.error();
        EXPECT_NE(v.error().find(c.option), std::string::npos) << v.error();
    }
}

// The colour table by name; a fixed range of two finite numbers, the low one first. A refusal
// names the option and what it takes.
TEST(ColourOptions, NamesAndRanges) {
    struct Case {
        const char* colours;
        const char* range;
        const char* refused_by; // nullptr: accepted
    };
    const Case cases[] = {
        {"classic", "", nullptr},
        {"viridis", "0,2", nullptr},
        {"diverging", "-4,4", nullptr},
        {"rainbow", "", "--colours"},
        {"Viridis", "", "--colours"},
        {"classic", "2,1", "--colour-range"},
        {"classic", "1,1", "--colour-range"},
        {"classic", "0", "--colour-range"},
        {"classic", "0,x", "--colour-range"},
        {"classic", "nan,1", "--colour-range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colours) + " " + c.range);
        const auto v = convert_colours({c.colours, c.range});
        if (c.refused_by == nullptr) {
            ASSERT_TRUE(v) << v.error();
            EXPECT_EQ(v->colours, *colour_map_named(c.colours));
            EXPECT_EQ(v->range.has_value(), *c.range != 0);
        } else {
            ASSERT_FALSE(v);
            EXPECT_EQ(v.error().rfind(c.refused_by, 0), 0u) << v.error();
        }
    }
}

} // namespace
} // namespace viruraz::options
