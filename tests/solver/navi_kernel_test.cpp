// The momentum kernels on one and on two threads against the plain solve: each gives the same bits
// (u, v, uo, vo, p, sweep counts and step norms) on grids of every shape, in a run that diverges
// into overflow and NaN, and where the tolerance equals the norm of a sweep, so that only the sum
// in node order can decide; and the measured choice of the second thread.
#include "common/default_state.hpp"
#include "solver/navi_helper.hpp"
#include "solver/navi_kernel.hpp"
#include "solver/poiss_kernel.hpp"
#include "solver/solver.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace viruraz {
namespace {

using testing::make_state;

// The same bits; or both not a number: which NaN an operation on two of them gives depends on
// the order of its operands, which the compiler may swap (an unoptimised build gives the other
// sign of a diverged run's NaN). The overflow verdict and its step are checked whatever.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The first node (i, j) of a where the bits differ from b, as text, or "" if none.
template <class A> std::string first_difference(const A& a, const A& b) {
    for (int i = A::i0; i <= A::i1; ++i)
        for (int j = A::j0; j <= A::j1; ++j)
            if (!same_bits(a(i, j), b(i, j)))
                return std::to_string(i) + "," + std::to_string(j) + ": " + std::to_string(a(i, j))
                       + " against " + std::to_string(b(i, j));
    return "";
}

template <class A> bool same_bits(const A& a, const A& b) {
    return std::memcmp(a.a.data(), b.a.data(), sizeof a.a) == 0 || first_difference(a, b).empty();
}

void expect_same_fields(const State& fast, const State& plain) {
    EXPECT_TRUE(same_bits(fast.u, plain.u)) << "u at " << first_difference(fast.u, plain.u);
    EXPECT_TRUE(same_bits(fast.v, plain.v)) << "v at " << first_difference(fast.v, plain.v);
    EXPECT_TRUE(same_bits(fast.uo, plain.uo)) << "uo at " << first_difference(fast.uo, plain.uo);
    EXPECT_TRUE(same_bits(fast.vo, plain.vo)) << "vo at " << first_difference(fast.vo, plain.vo);
    EXPECT_TRUE(same_bits(fast.p, plain.p)) << "p at " << first_difference(fast.p, plain.p);
}

using Way = std::tuple<NaviKernel, int>; // kernel, threads

// One kernel on one thread count against the plain solve, a test case of its own for each: a
// kernel this processor cannot run is reported skipped. Leaves navi() as it was.
class Momentum : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        if (!kernel_supported(kernel()))
            GTEST_SKIP() << kernel_name(kernel()) << " does not run on this processor";
        fix_navi_threads(true);
    }
    void TearDown() override {
        use_navi_kernel(saved_);
        fix_navi_threads(false);
    }
    NaviKernel kernel() const { return std::get<0>(GetParam()); }
    int threads() const { return std::get<1>(GetParam()); }
    std::string name() const {
        return std::string(kernel_name(kernel())) + " on " + std::to_string(threads());
    }
    NaviKernel saved_ = navi_kernel();
};

struct Run {
    std::unique_ptr<State> s;
    std::vector<StepReport> steps;
};

// Steps from rest by the momentum kernel given on the threads given; every state is compared
// after every step with the plain run's.
void expect_same_run(NaviKernel k, int threads, const Params& prm, int steps,
                     const std::string& name) {
    auto plain    = make_state(prm);
    auto fast     = make_state(prm);
    fast->threads = threads;
    for (int n = 1; n <= steps; ++n) {
        use_navi_kernel(NaviKernel::plain);
        const StepReport p = advance(*plain);
        use_navi_kernel(k);
        const StepReport f = advance(*fast);
        SCOPED_TRACE(name + " step " + std::to_string(n));
        EXPECT_EQ(f.itp, p.itp);
        EXPECT_EQ(f.itv, p.itv);
        EXPECT_TRUE(same_bits(f.err, p.err)) << "err " << f.err << " against " << p.err;
        EXPECT_EQ(f.verdict, p.verdict);
        expect_same_fields(*fast, *plain);
        if (::testing::Test::HasFailure())
            return; // the first step that differs tells it; the rest would repeat it
    }
}

struct Grid {
    int nx, ny;
    double gr, dt;
    int steps;
};

// The pressure kernels' grids: the smallest, odd and even counts (rows of 1..9 lanes and a
// remainder of every size), one ring of each extreme with the other small, the default and the
// largest.
const Grid kGrids[] = {
    {4, 4, 1.155, 0.01, 12},   {5, 4, 1.155, 0.01, 12},   {4, 7, 1.155, 0.01, 12},
    {7, 9, 1.155, 0.01, 12},   {8, 10, 1.155, 0.01, 12},  {12, 5, 1.155, 0.01, 12},
    {29, 33, 1.155, 0.01, 12}, {30, 34, 1.1, 0.01, 12},   {299, 12, 1.155, 0.01, 6},
    {13, 150, 1.02, 0.01, 6},  {61, 41, 1.155, 0.01, 40}, {299, 500, 1.01, 0.002, 3},
};

TEST_P(Momentum, SameBitsAsThePlainSolveOnEveryGrid) {
    for (const auto& g : kGrids) {
        SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
        Params prm;
        prm.nx = g.nx;
        prm.ny = g.ny;
        prm.gr = g.gr;
        prm.dt = g.dt;
        expect_same_run(kernel(), threads(), prm, g.steps, name());
    }
}

// A turning cylinder, steady and with the kick's pulse (its wall moves from step to step): the
// fast solve's boundary rules on its own copies carry the wall's speed as boundv does.
TEST_P(Momentum, SameBitsWithATurningWall) {
    struct Turning {
        double spin;
        bool kick;
    };
    for (const Turning t : {Turning{1.5, false}, Turning{-0.75, true}, Turning{0, true}}) {
        SCOPED_TRACE("spin " + std::to_string(t.spin) + (t.kick ? " with the kick" : ""));
        Params prm;
        prm.nx   = 29;
        prm.ny   = 33;
        prm.dt   = 0.05; // the kick's pulse runs from t = 1 to t = 2
        prm.spin = t.spin;
        prm.kick = t.kick;
        expect_same_run(kernel(), threads(), prm, t.kick ? 45 : 12, name());
    }
}

TEST_P(Momentum, DivergingRunOverflowsAtTheSameStepThenGoesOnToNaN) {
    Params prm;
    prm.re = 1e5;
    prm.dt = 0.1;
    expect_same_run(kernel(), threads(), prm, 40, name()); // overflow at step 10, NaN later
}

TEST_P(Momentum, StopAtTheSameSweepWithTheToleranceOnASweepNorm) {
    // epsv equal to the RMS correction of sweep m (no stop: the test is strict), one ulp above
    // it (stop) and one below: the sum of the squares in node order decides, and the fast sum
    // brackets it only within its rounding band, so the kernel must form it (by making the sweep
    // again, which must leave the same bits).
    use_navi_kernel(NaviKernel::plain);
    auto start = make_state();
    for (int n = 0; n < 30; ++n)
        advance(*start);
    poiss(*start); // the next step up to its momentum solve

    boundp(*start);
    auto probe = std::make_unique<State>(*start);
    auto plain = std::make_unique<State>(*start);
    auto fast  = std::make_unique<State>(*start);
    for (int m = 1; m <= 5; ++m) {
        *probe        = *start;
        probe->itvmax = m;
        probe->epsv   = 0;
        double ssq    = 0;
        ASSERT_EQ(navi_plain(*probe, &ssq), m);
        const double res = std::sqrt(ssq / ((probe->ny - 2) * (probe->nx - 1)));
        for (const double epsv : {res, std::nextafter(res, 1.0), std::nextafter(res, 0.0)}) {
            SCOPED_TRACE("sweep " + std::to_string(m) + ", epsv " + std::to_string(epsv));
            *plain              = *start;
            plain->epsv         = epsv;
            const int itv_plain = navi(*plain, NaviKernel::plain, 1);
            if (epsv > res)
                EXPECT_EQ(itv_plain, m);
            else
                EXPECT_GT(itv_plain, m);
            *fast      = *start;
            fast->epsv = epsv;
            EXPECT_EQ(navi(*fast, kernel(), threads()), itv_plain);
            expect_same_fields(*fast, *plain);
        }
    }
}

TEST_P(Momentum, SweepLimitOfOneAndOfAnOddAndEvenCount) {
    // The result is in the state's own copy of the fields after an even number of sweeps and in
    // the other copy after an odd number: both end the same.
    use_navi_kernel(NaviKernel::plain);
    auto start = make_state();
    for (int n = 0; n < 20; ++n)
        advance(*start);
    auto plain = std::make_unique<State>(*start);
    auto fast  = std::make_unique<State>(*start);
    for (const int itvmax : {1, 2, 3, 4}) {
        SCOPED_TRACE("itvmax " + std::to_string(itvmax));
        *plain        = *start;
        plain->itvmax = itvmax;
        plain->epsv   = 0;
        *fast         = *plain;
        EXPECT_EQ(navi(*plain, NaviKernel::plain, 1), itvmax);
        EXPECT_EQ(navi(*fast, kernel(), threads()), itvmax);
        expect_same_fields(*fast, *plain);
    }
}

const Way kWays[] = {
    {NaviKernel::scalar, 1}, {NaviKernel::avx2, 1}, {NaviKernel::avx512, 1},
    {NaviKernel::scalar, 2}, {NaviKernel::avx2, 2}, {NaviKernel::avx512, 2},
};

INSTANTIATE_TEST_SUITE_P(Fast, Momentum, ::testing::ValuesIn(kWays), [](const auto& w) {
    return std::string(kernel_name(std::get<0>(w.param))) + "Threads"
           + std::to_string(std::get<1>(w.param));
});

TEST(MomentumThreads, SolvesOfOneStateAfterAnotherTakeTurnsWithTheHelper) {
    // Two states stepped in turn on two threads: the helper serves one solve at a time and each
    // state's run stays that of the plain solve.
    if (!kernel_supported(NaviKernel::avx512))
        GTEST_SKIP() << "avx512 does not run on this processor";
    const NaviKernel saved = navi_kernel();
    fix_navi_threads(true);
    auto plain = make_state();
    auto a     = make_state();
    auto b     = make_state();
    a->threads = b->threads = 2;
    for (int n = 0; n < 30; ++n) {
        use_navi_kernel(NaviKernel::plain);
        const StepReport p = advance(*plain);
        use_navi_kernel(NaviKernel::avx512);
        EXPECT_EQ(advance(*a).itv, p.itv);
        EXPECT_EQ(advance(*b).itv, p.itv);
    }
    expect_same_fields(*a, *plain);
    expect_same_fields(*b, *plain);
    use_navi_kernel(saved);
    fix_navi_threads(false);
}

// The choice of the second thread: each way tried once, then the cheaper, and the other after
// kRecheck solves, then after twice as many each time.
struct ChoiceCase {
    const char* name;
    double one, two;  // cost per node and sweep measured for each way, every time
    bool want_mostly; // the way taken between the rechecks
};

const ChoiceCase kChoices[] = {
    {"the second pays", 3.0, 2.0, true},
    {"the second costs", 3.0, 6.0, false},
    {"equal costs stay on one", 3.0, 3.0, false},
};

TEST(ThreadChoiceTest, TriesBothThenTakesTheCheaperAndRechecksTheOtherLessAndLessOften) {
    for (const auto& c : kChoices) {
        SCOPED_TRACE(c.name);
        ThreadChoice choice;
        EXPECT_TRUE(choice.two()); // two first
        choice.measured(true, c.two);
        EXPECT_FALSE(choice.two()); // then one
        choice.measured(false, c.one);
        std::vector<int> rechecks;
        for (int n = 1; n <= 15 * ThreadChoice::kRecheck; ++n) {
            const bool two = choice.two();
            if (two != c.want_mostly)
                rechecks.push_back(n);
            choice.measured(two, two ? c.two : c.one);
        }
        const int k = ThreadChoice::kRecheck;
        EXPECT_EQ(rechecks, (std::vector<int>{k, 3 * k, 7 * k, 15 * k}));
    }
}

TEST(ThreadChoiceTest, FollowsAChangeOfLoad) {
    // Two threads pay until the other core gets busy and they cost twice as much: the estimate
    // follows the measurements and the choice turns to one thread, taking two again only to
    // look, at most once in kRecheck solves.
    ThreadChoice choice;
    choice.measured(true, 2.0);
    choice.measured(false, 3.0);
    EXPECT_TRUE(choice.two());
    int two_taken_late = 0;
    for (int n = 0; n < 20 * ThreadChoice::kRecheck; ++n) {
        const bool two = choice.two();
        if (n >= 10 * ThreadChoice::kRecheck)
            two_taken_late += two;
        choice.measured(two, two ? 6.0 : 3.0);
    }
    EXPECT_GE(two_taken_late, 1);
    EXPECT_LE(two_taken_late, 10);
}

TEST(ThreadChoiceTest, AnInterruptedSolveWeighsAtMostFourTimesTheEstimate) {
    // One solve of two threads interrupted for a long time does not turn a run to one thread for
    // good: its weight is bounded, and the cheaper way is back after a few solves.
    ThreadChoice choice;
    choice.measured(true, 2.0);
    choice.measured(false, 3.0);
    choice.measured(true, 1e9);
    int two = 0;
    for (int n = 0; n < 3 * ThreadChoice::kRecheck; ++n) {
        const bool t = choice.two();
        two += t;
        choice.measured(t, t ? 2.0 : 3.0);
    }
    EXPECT_GT(two, 2 * ThreadChoice::kRecheck);
}

} // namespace
} // namespace viruraz
