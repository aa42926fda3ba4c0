// Set-up of the state: counts, constants, the start at rest, and the refusal of parameters
// that the fixed bounds or the formulas cannot take.
#include "state/state.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace viruraz {
namespace {

// Default texts give a 61 by 41 run; the derived counts expected are nx+1, ny+1, nx−1 and ny−1
// (62, 42, 60, 40), and rei is 1/re (1/100 = 0.01).
TEST(Setup, DefaultTextsGiveTheDefaultRun) {
    const Params prm = params_from(ParamTexts{});
    auto s           = std::make_unique<State>();
    setup(*s, prm);
    EXPECT_EQ(s->nx, 61);
    EXPECT_EQ(s->ny, 41);
    EXPECT_EQ(s->nx1, 62);
    EXPECT_EQ(s->ny1, 42);
    EXPECT_EQ(s->nxm, 60);
    EXPECT_EQ(s->nym, 40);
    EXPECT_EQ(s->re, 100);
    // EXPECT_EQ on doubles needs the computed reciprocal to match the literal 0.01 bit for bit;
    // dividing 1 by 100 rounds to that same double.
    EXPECT_EQ(s->rei, 0.01);
    EXPECT_EQ(s->dt, 0.01);
    EXPECT_EQ(s->nstep, 2);
    EXPECT_EQ(prm.gr, 1.155);
    EXPECT_EQ(s->itpmax, 150);
    EXPECT_EQ(s->epsp, 0.001);
    EXPECT_EQ(s->omgp, 1.8);
    EXPECT_EQ(s->itvmax, 30);
    EXPECT_EQ(s->epsv, 1e-8);
    EXPECT_EQ(s->omgv, 1.0);
    EXPECT_EQ(s->t, 0);
    EXPECT_EQ(s->nt, 0);
}

TEST(Setup, StartsAtRestOverTheNodesAndLeavesGhostsAlone) {
    auto s = std::make_unique<State>();
    // Seven over a range wider than any accepted grid, so any node that setup leaves alone still
    // reads 7 afterwards.
    for (int i = -1; i <= 501; ++i)
        for (int j = -1; j <= 301; ++j)
            s->u(i, j) = 7;
    s->p(3, 3)  = 5;
    s->uo(2, 2) = 1;
    s->t        = 9;
    s->nt       = 4;
    // The checks below assume that Params{} gives 41 rows in i and 61 columns in j, so u(41, 61)
    // is the last node that setup clears.
    setup(*s, Params{});
    EXPECT_EQ(s->u(1, 1), 0);
    EXPECT_EQ(s->u(41, 61), 0);
    EXPECT_EQ(s->p(3, 3), 0);
    EXPECT_EQ(s->uo(2, 2), 0);
    EXPECT_EQ(s->t, 0);
    EXPECT_EQ(s->nt, 0);
    // Ghost nodes are not the set-up's business.
    EXPECT_EQ(s->u(0, 5), 7);
    // Row 0, row 42 and column 62 lie just outside the 1..41 by 1..61 nodes.
    EXPECT_EQ(s->u(42, 5), 7);
    EXPECT_EQ(s->u(5, 62), 7);
}

TEST(Setup, CountsInTextsRoundHalfToEven) {
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. An infinite text gives 0,
    // which the bounds then refuse.
    EXPECT_EQ(count_from(2.5), 2);
    EXPECT_EQ(count_from(3.5), 4);
    EXPECT_EQ(count_from(60.6), 61);
    EXPECT_EQ(count_from(std::numeric_limits<double>::infinity()), 0);
}

struct BadParamsCase {
    const char* why;
    Params prm;
    // Checked as a prefix, so the message must begin with this name.
    const char* names; // the parameter the message must name
};

// Only these five fields are set; every other field keeps its Params default.
Params with(int nx, int ny, double re, double dt, double gr) {
    Params p;
    p.nx = nx;
    p.ny = ny;
    p.re = re;
    p.dt = dt;
    p.gr = gr;
    return p;
}

TEST(InvalidParams, RefusesWhatTheBoundsOrFormulasCannotTake) {
    constexpr double inf        = std::numeric_limits<double>::infinity();
    constexpr double nan        = std::numeric_limits<double>::quiet_NaN();
    const BadParamsCase cases[] = {
        {"nx too small", with(3, 41, 100, 0.01, 1.155), "nx"},
        {"nx beyond the bounds", with(300, 41, 100, 0.01, 1.155), "nx"},
        {"ny too small", with(61, 3, 100, 0.01, 1.155), "ny"},
        {"ny beyond the bounds", with(61, 501, 100, 0.01, 1.155), "ny"},
        {"re zero", with(61, 41, 0, 0.01, 1.155), "re"},
        {"re negative", with(61, 41, -5, 0.01, 1.155), "re"},
        {"re not a number", with(61, 41, nan, 0.01, 1.155), "re"},
        {"dt zero", with(61, 41, 100, 0, 1.155), "dt"},
        {"dt infinite", with(61, 41, 100, inf, 1.155), "dt"},
        {"gr zero", with(61, 41, 100, 0.01, 0), "gr"},
        {"gr negative", with(61, 41, 100, 0.01, -1.1), "gr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto msg = invalid_params(c.prm);
        ASSERT_TRUE(msg.has_value());
        // rfind from position 0 can only match at 0, so this holds only when the message starts
        // with the name.
        EXPECT_EQ(msg->rfind(c.names, 0), 0u) << *msg;
    }
}

TEST(InvalidParams, AcceptsTheWholeRange) {
    // The accepted corners are nx 4 and 299 and ny 4 and 500. Together with 3, 300 and 3, 501
    // refused above, they pin both ends of each bound.
    for (const Params& prm :
         {with(4, 4, 1e-3, 1e-6, 0.5), with(299, 500, 1e6, 1, 1), with(61, 41, 100, 0.01, 1.155)}) {
        EXPECT_FALSE(invalid_params(prm).has_value());
    }
}

} // namespace
} // namespace viruraz
