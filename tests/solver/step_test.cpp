// One time step: the counter and clock, the RMS change and the verdicts.
#include "common/default_state.hpp"
#include "solver/solver.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace viruraz {
namespace {

using testing::make_state;

TEST(Step, FirstStepFromRestIsNotConverged) {
    auto s       = make_state();
    const auto r = advance(*s);
    EXPECT_EQ(r.itp, 1);
    EXPECT_EQ(r.itv, 1);
    // Only the outer ring changes, from rest to the stream: err = sqrt(61/2204).
    EXPECT_DOUBLE_EQ(r.err, std::sqrt(61.0 / 2204));
    EXPECT_EQ(r.verdict, Verdict::running);
    EXPECT_EQ(s->nt, 1);
    EXPECT_EQ(s->t, 0.01);
}

// The first default steps, from this solver, kept as a golden log: any change to the order of
// the arithmetic shows here.
struct GoldenStep {
    double err;
    int itp, itv;
};
constexpr GoldenStep kGolden[] = {
    {0.16636391134553527, 1, 1},    {0.44266414835274276, 150, 21}, {0.38556134824542548, 150, 24},
    {0.31783793100772328, 150, 25}, {0.18608357310167187, 150, 24},
};

TEST(Step, GoldenLogOfTheFirstDefaultSteps) {
    auto s = make_state();
    for (const auto& g : kGolden) {
        const auto r = advance(*s);
        EXPECT_NEAR(r.err, g.err, 1e-12 * g.err);
        EXPECT_EQ(r.itp, g.itp);
        EXPECT_EQ(r.itv, g.itv);
    }
}

TEST(Step, TheSolverKnowsNoStepLimit) {
    // The step limit is the window's: a state whose limit is long passed still steps and counts.
    auto s   = make_state();
    s->nstep = 0;
    for (int k = 0; k < 3; ++k)
        advance(*s);
    EXPECT_EQ(s->nt, 3);
    EXPECT_DOUBLE_EQ(s->t, 0.03);
}

TEST(Step, AnUncountedStepComputesTheSameFieldAndLeavesTheClock) {
    // compute_step is advance without the count: the same field after it, nt and t as they were.
    auto counted = make_state(), uncounted = make_state();
    advance(*counted);
    advance(*uncounted);
    const StepReport a = advance(*counted);
    const StepReport b = compute_step(*uncounted);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.itp, b.itp);
    EXPECT_EQ(a.itv, b.itv);
    EXPECT_EQ(uncounted->nt, 1);
    EXPECT_EQ(uncounted->t, 0.01);
    for (int i = 0; i <= uncounted->ny + 1; ++i)
        for (int j = 0; j <= uncounted->nx + 1; ++j) {
            ASSERT_EQ(uncounted->u(i, j), counted->u(i, j)) << i << "," << j;
            ASSERT_EQ(uncounted->v(i, j), counted->v(i, j)) << i << "," << j;
            ASSERT_EQ(uncounted->p(i, j), counted->p(i, j)) << i << "," << j;
        }
}

TEST(Step, TimeShowsAsItsShortestText) {
    auto s = make_state();
    for (int k = 0; k < 3; ++k)
        advance(*s);
    EXPECT_EQ(time_text(s->t), "0.03");
    EXPECT_EQ(time_text(0.1 + 0.2), "0.3");
    EXPECT_EQ(time_text(0), "0");
    EXPECT_EQ(time_text(12.5), "12.5");
}

TEST(Check, SumsEveryNodeOverTheReducedDivisor) {
    auto s     = make_state();
    double err = -1;
    err        = check(*s);
    EXPECT_EQ(err, 0);
    s->u(1, 1)         = 1; // a wall node counts too
    s->v(s->ny, s->nx) = 2;
    err                = check(*s);
    EXPECT_DOUBLE_EQ(err, std::sqrt(5.0 / (38 * 58)));
}

TEST(Verdict, ThresholdsAreStrict) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double err;
        Verdict want;
    };
    const Case cases[] = {
        {10, Verdict::running},   {std::nextafter(10.0, 11.0), Verdict::overflow},
        {1e-5, Verdict::running}, {std::nextafter(1e-5, 0.0), Verdict::converged},
        {0, Verdict::converged},  {inf, Verdict::overflow},
        {nan, Verdict::overflow}, // a field gone non-finite must stop the run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(verdict_of(c.err), c.want);
    }
}

TEST(Step, StartOfStepVelocityKeptWhereTheMomentumSolveDoesNot) {
    // A converged field must be called converged: the wall and the outer ring, which the
    // momentum solve does not relax, take their start-of-step velocity, so from step 2 on they add
    // exactly nothing to err. Step 1 raised the outer ring from rest to the stream, which is all
    // of its err, sqrt(61/2204); with uo left at rest there, every later step would count it again.
    auto s = make_state();
    advance(*s);
    const auto r = advance(*s);
    for (int j = 1; j <= s->nx; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(s->uo(s->ny, j), 1); // the stream, as boundv holds it
        EXPECT_EQ(s->vo(s->ny, j), 0);
        EXPECT_EQ(s->uo(1, j), 0); // no slip
        EXPECT_EQ(s->vo(1, j), 0);
    }
    // err is then the change of rings 2..ny-1 alone, summed in check's order: the same bits.
    double S = 0;
    for (int i = 2; i <= s->ny - 1; ++i)
        for (int j = 1; j <= s->nx; ++j) {
            const double du = s->u(i, j) - s->uo(i, j);
            const double dv = s->v(i, j) - s->vo(i, j);
            S               = S + du * du;
            S               = S + dv * dv;
        }
    EXPECT_EQ(r.err, std::sqrt(S / (38 * 58)));
}

} // namespace
} // namespace viruraz
