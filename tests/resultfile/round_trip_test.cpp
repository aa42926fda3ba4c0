// Writing a field and reading it back gives every 64-bit value to the bit; the file has the
// header, one CR LF line per node in ring order, and reading changes only u, v, p, re, rei.
#include "common/scratch.hpp"
#include "common/state_at_rest.hpp"
#include "common/text.hpp"
#include "resultfile/resultfile.hpp"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace viruraz {
namespace {

using testing::read_bytes;
using testing::ScratchDir;
using testing::state_at_rest;

// Values that a decimal text with too few digits, or a parser in the wrong mode, gets wrong.
const double kHardValues[] = {
    0.1,
    1.0 / 3,
    2.0 / 3,
    -0.0,
    0.0,
    0.1 + 0.2,
    1e-300,
    -1e300,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min() * 12345,
    DBL_MIN,
    std::nextafter(DBL_MIN, 0.0), // the largest denormal
    DBL_MAX,
    -DBL_MAX,
    std::nextafter(1.0, 2.0),
    std::nextafter(1.0, 0.0),
    123456789.12345679,
    -2.5e-8,
};

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Fills every node with the hard values, then with finite doubles of random bit patterns.
void fill_field(State& s) {
    std::mt19937_64 gen(20240611);
    std::size_t k = 0;
    auto next     = [&] {
        if (k < std::size(kHardValues))
            return kHardValues[k++];
        double x;
        do
            x = std::bit_cast<double>(gen());
        while (!std::isfinite(x));
        return x;
    };
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j) {
            s.u(i, j) = next();
            s.v(i, j) = next();
            s.p(i, j) = next();
        }
}

TEST(ResultFileRoundTrip, GivesBackEveryValueToTheBit) {
    ScratchDir dir;
    for (const auto& [nx, ny] : {std::pair{7, 5}, std::pair{61, 41}, std::pair{kNxMax, 4}}) {
        SCOPED_TRACE(::testing::Message() << "nx = " << nx << ", ny = " << ny);
        auto src = state_at_rest(nx, ny);
        fill_field(*src);
        src->t  = 0.1 + 0.2;
        src->re = 1.0 / 3;
        ASSERT_EQ(write_result(*src, dir / "field.txt"), std::nullopt);

        auto dst        = state_at_rest(nx, ny);
        const auto read = read_result(*dst, dir / "field.txt");
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(bits(*read), bits(src->t));
        EXPECT_EQ(bits(dst->re), bits(src->re));
        EXPECT_EQ(bits(dst->rei), bits(1 / src->re));
        int wrong = 0;
        for (int i = 1; i <= ny; ++i)
            for (int j = 1; j <= nx; ++j)
                wrong += (bits(dst->u(i, j)) != bits(src->u(i, j)))
                         + (bits(dst->v(i, j)) != bits(src->v(i, j)))
                         + (bits(dst->p(i, j)) != bits(src->p(i, j)));
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ResultFileRoundTrip, ReadingChangesOnlyTheFieldAndTheReynoldsNumber) {
    ScratchDir dir;
    auto src = state_at_rest(9, 6);
    fill_field(*src);
    src->re = 250;
    ASSERT_EQ(write_result(*src, dir / "field.txt"), std::nullopt);

    // A state in the middle of a run: its clock, counters and older time level must stay.
    auto dst = state_at_rest(9, 6);
    dst->t   = 1.25;
    dst->nt  = 125;
    for (int i = 0; i <= 7; ++i)
        for (int j = 0; j <= 11; ++j) {
            dst->uo(i, j) = i + 0.5 * j;
            dst->vo(i, j) = i - 0.25 * j;
            dst->u(i, j)  = -1;
        }
    auto want = std::make_unique<State>();
    std::memcpy(static_cast<void*>(want.get()), dst.get(), sizeof(State));
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 9; ++j) {
            want->u(i, j) = src->u(i, j);
            want->v(i, j) = src->v(i, j);
            want->p(i, j) = src->p(i, j);
        }
    want->re  = 250;
    want->rei = 1.0 / 250; // the solver goes on at the Reynolds number of the field

    ASSERT_TRUE(read_result(*dst, dir / "field.txt").ok());
    EXPECT_EQ(std::memcmp(static_cast<const void*>(dst.get()), want.get(), sizeof(State)), 0);
}

TEST(ResultFileFormat, HeaderThenOneCrLfLinePerNodeRingByRing) {
    ScratchDir dir;
    auto s = state_at_rest(5, 4);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) {
            s->u(i, j) = 10 * i + j; // the node's own index, to see the order
            s->v(i, j) = -0.5;
            s->p(i, j) = 0.1;
        }
    s->t = 0.1 + 0.2;
    ASSERT_EQ(write_result(*s, dir / "field.txt"), std::nullopt);

    std::string want = "5,4,0.30000000000000004,100\r\n";
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j)
            want += std::to_string(10 * i + j) + " -0.5 0.10000000000000001\r\n";
    EXPECT_EQ(read_bytes(dir / "field.txt"), want);
}

TEST(ResultFileFormat, DefaultGridGivesTwentyFiveHundredTwoLines) {
    ScratchDir dir;
    auto s = state_at_rest(61, 41);
    ASSERT_EQ(write_result(*s, dir / "field.txt"), std::nullopt);
    const std::string text = read_bytes(dir / "field.txt");
    std::size_t crlf       = 0;
    for (std::size_t k = text.find("\r\n"); k != std::string::npos; k = text.find("\r\n", k + 2))
        ++crlf;
    EXPECT_EQ(crlf, 2502u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2502); // no other line end
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2502);
    EXPECT_EQ(text.rfind("\r\n"), text.size() - 2);
    EXPECT_EQ(text.substr(0, text.find('\r')), "61,41,0,100");
}

} // namespace
} // namespace viruraz
