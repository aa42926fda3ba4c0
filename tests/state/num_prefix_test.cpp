// The numeric-prefix rule by which every parameter text becomes a number.
#include "state/numeric.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using viruraz::num_prefix;

namespace {

struct PrefixCase {
    const char* text;
    double want;
};

constexpr PrefixCase kPrefixCases[] = {
    {"12abc", 12},     {"1 2", 12},    {"abc", 0},     {"2.5E1", 25},       {"", 0},
    {"   -3.5", -3.5}, {"+4", 4},      {".5", 0.5},    {"5.", 5},           {"-", 0},
    {".", 0},          {"1D2", 100},   {"1d-2", 0.01}, {"1e", 1},           {"1e+", 1},
    {"1E 2", 100},     {"1.2.3", 1.2}, {"1,5", 1},     {"0.01", 0.01},      {"1.155", 1.155},
    {"\t7", 7},        {"- 2", -2},    {"e5", 0},      {"3500twips", 3500},
};

TEST(NumericPrefix, TakesTheLongestNumber) {
    for (const auto& c : kPrefixCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(num_prefix(c.text), c.want);
    }
}

TEST(NumericPrefix, ReadsDecimalsExactlyAsTheCompilerDoes) {
    EXPECT_EQ(num_prefix("0.1"), 0.1);
    EXPECT_EQ(num_prefix("0.30000000000000004"), 0.1 + 0.2);
    EXPECT_EQ(num_prefix("4.9406564584124654e-324"), std::numeric_limits<double>::denorm_min());
}

TEST(NumericPrefix, OutOfRangeGivesInfinityOrZero) {
    EXPECT_EQ(num_prefix("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(num_prefix("-1e999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(num_prefix("1e-999"), 0.0);
}

} // namespace
