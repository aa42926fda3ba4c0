// Strict numbers for options and files: a decimal number and nothing else, or the reason it is
// refused; and the shortest text that reads back to the same value.
#include "state/numeric.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace viruraz {
namespace {

struct AcceptedCase {
    const char* text;
    double want;
};
const AcceptedCase kDecimals[] = {
    {"61", 61},
    {"+0.5", 0.5},
    {"-2.5e-3", -2.5e-3},
    {".5", 0.5},
    {"+.5", 0.5},
    {"5.", 5},
    {"1E2", 100},
    {"-0", -0.0},
    {"0.30000000000000004", 0.1 + 0.2},
    {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    // Too small for any double: the nearest double is 0, of the number's sign.
    {"1e-330", 0.0},
    {"-1e-999", -0.0},
    {"0.0000000001e-320", 0.0},
    {"1000e-400", 0.0},
    {"1e-99999999999999999999999", 0.0},
    {"2e-320", 2e-320}, // a subnormal
};

TEST(DecimalNumber, ReadsADecimalToTheNearestDouble) {
    for (const auto& c : kDecimals) {
        SCOPED_TRACE(c.text);
        const auto value = decimal_number(c.text);
        ASSERT_TRUE(value) << value.error();
        EXPECT_EQ(*value, c.want);
        EXPECT_EQ(std::signbit(*value), std::signbit(c.want));
    }
}

struct RefusedCase {
    const char* text;
    const char* why;
};
constexpr RefusedCase kNotDecimals[] = {
    {"", "is not a number"},
    {" 1", "is not a number"},
    {"1 ", "is not a number"},
    {"12abc", "is not a number"},
    {"1,5", "is not a number"},
    {"+-1", "is not a number"},
    {"++1", "is not a number"},
    {"+", "is not a number"},
    {"1e", "is not a number"},
    {"1D2", "is not a number"},
    {"0x10", "is not a number"},
    {"+inf", "is not a number"},
    {"inf", "is not a finite number"},
    {"-nan", "is not a finite number"},
    {"1e999", "is beyond the range of 64-bit numbers"},
    {"1000000000000e300", "is beyond the range of 64-bit numbers"},
    {"0.001e312", "is beyond the range of 64-bit numbers"},
    {"1e99999999999999999999999", "is beyond the range of 64-bit numbers"},
};

TEST(DecimalNumber, RefusesAnythingElseSayingWhy) {
    for (const auto& c : kNotDecimals) {
        SCOPED_TRACE(c.text);
        const auto value = decimal_number(c.text);
        ASSERT_FALSE(value) << *value;
        EXPECT_EQ(value.error(), c.why);
    }
}

TEST(WholeNumber, TakesASignedWholeNumberOnly) {
    for (const auto& [text, want] :
         {std::pair{"61", 61LL}, std::pair{"+61", 61LL}, std::pair{"-4", -4LL},
          std::pair{"007", 7LL}, std::pair{"9223372036854775807", 9223372036854775807LL}}) {
        SCOPED_TRACE(text);
        const auto value = whole_number(text);
        ASSERT_TRUE(value) << value.error();
        EXPECT_EQ(*value, want);
    }
    for (const auto& c :
         {RefusedCase{"61.0", "is not a whole number"}, RefusedCase{"6e1", "is not a whole number"},
          RefusedCase{"+-1", "is not a whole number"}, RefusedCase{"", "is not a whole number"},
          RefusedCase{" 1", "is not a whole number"},
          RefusedCase{"9223372036854775808", "is beyond the range of 64-bit whole numbers"}}) {
        SCOPED_TRACE(c.text);
        const auto value = whole_number(c.text);
        ASSERT_FALSE(value) << *value;
        EXPECT_EQ(value.error(), c.why);
    }
}

// A single is the nearest single to the nearest double; what no single can hold is refused.
TEST(SingleNumber, RoundsThroughTheDoubleAndRefusesWhatNoSingleHolds) {
    for (const auto& [text, want] :
         {std::pair{"4500", 4500.0f}, std::pair{"1000.5", 1000.5f}, std::pair{"-0.1", -0.1f},
          std::pair{"3e38", 3e38f}, std::pair{"1e-45", float(1e-45)}, std::pair{"0", 0.0f}}) {
        SCOPED_TRACE(text);
        const auto value = single_number(text);
        ASSERT_TRUE(value) << value.error();
        EXPECT_EQ(*value, want);
    }
    for (const auto& c :
         {RefusedCase{"4e38", "is beyond the range of 32-bit numbers"},
          RefusedCase{"-4e38", "is beyond the range of 32-bit numbers"},
          RefusedCase{"1e-50", "is beyond the range of 32-bit numbers"},
          RefusedCase{"nan", "is not a finite number"}, RefusedCase{"12abc", "is not a number"}}) {
        SCOPED_TRACE(c.text);
        const auto value = single_number(c.text);
        ASSERT_FALSE(value) << *value;
        EXPECT_EQ(value.error(), c.why);
    }
}

TEST(ShortestText, IsTheShortestTextThatReadsBackTheSameValue) {
    const std::pair<double, const char*> cases[] = {{61, "61"},
                                                    {0.01, "0.01"},
                                                    {1.155, "1.155"},
                                                    {3500, "3500"},
                                                    {-4.5, "-4.5"},
                                                    {1e20, "1e+20"},
                                                    {0.1 + 0.2, "0.30000000000000004"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(shortest_text(value), text);
        EXPECT_EQ(*decimal_number(shortest_text(value)), value);
        EXPECT_EQ(num_prefix(shortest_text(value)), value);
    }
    EXPECT_EQ(shortest_text(1000.5f), "1000.5");
    EXPECT_EQ(shortest_text(0.1f), "0.1");
}

} // namespace
} // namespace viruraz
