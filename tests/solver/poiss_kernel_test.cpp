// The pressure kernels against the plain row-order sweep: each gives the same bits (fields,
// sweep counts and step norms) on grids of every shape, at the edge of the stopping rule and in
// runs that diverge into overflow and NaN.
#include "common/default_state.hpp"
#include "solver/poiss_kernel.hpp"
#include "solver/solver.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace viruraz {
namespace {

using testing::make_state;

const PoissKernel kFast[] = {PoissKernel::scalar, PoissKernel::avx2, PoissKernel::avx512};

// One fast kernel against the plain sweep, a test case of its own for each: a kernel this
// processor cannot run is reported skipped, while the others still run. Leaves poiss() with the
// kernel it had.
class Kernel : public ::testing::TestWithParam<PoissKernel> {
protected:
    void SetUp() override {
        if (!kernel_supported(GetParam()))
            GTEST_SKIP() << kernel_name(GetParam()) << " does not run on this processor";
    }
    void TearDown() override { use_poiss_kernel(saved_); }
    PoissKernel saved_ = poiss_kernel();
};

// The bits of a double, so that a NaN equals the same NaN.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class A> bool same_bits(const A& a, const A& b) {
    return std::memcmp(a.a.data(), b.a.data(), sizeof a.a) == 0;
}

// The first node (i, j) of a where the bits differ from b, as text, or "" if none.
template <class A> std::string first_difference(const A& a, const A& b, int i0, int i1) {
    for (int i = i0; i <= i1; ++i)
        for (int j = 0; j < A::nj; ++j) {
            const auto k = std::size_t(i - i0) * A::nj + std::size_t(j);
            if (!same_bits(a.a[k], b.a[k]))
                return std::to_string(i) + "," + std::to_string(j) + ": " + std::to_string(a.a[k])
                       + " against " + std::to_string(b.a[k]);
        }
    return "";
}

struct Run {
    std::unique_ptr<State> s;
    std::vector<StepReport> steps;
};

Run run(PoissKernel k, const Params& prm, int steps) {
    use_poiss_kernel(k);
    Run r{make_state(prm), {}};
    for (int n = 0; n < steps; ++n)
        r.steps.push_back(advance(*r.s));
    return r;
}

void expect_same(const Run& fast, const Run& plain, const char* name) {
    ASSERT_EQ(fast.steps.size(), plain.steps.size());
    for (std::size_t n = 0; n < plain.steps.size(); ++n) {
        const auto &f = fast.steps[n], &p = plain.steps[n];
        EXPECT_EQ(f.itp, p.itp) << name << " step " << n + 1;
        EXPECT_EQ(f.itv, p.itv) << name << " step " << n + 1;
        EXPECT_TRUE(same_bits(f.err, p.err))
            << name << " step " << n + 1 << ": err " << f.err << " against " << p.err;
        EXPECT_EQ(f.verdict, p.verdict) << name << " step " << n + 1;
    }
    EXPECT_TRUE(same_bits(fast.s->p, plain.s->p))
        << name << " p at " << first_difference(fast.s->p, plain.s->p, 0, 501);
    EXPECT_TRUE(same_bits(fast.s->u, plain.s->u))
        << name << " u at " << first_difference(fast.s->u, plain.s->u, -1, 501);
    EXPECT_TRUE(same_bits(fast.s->v, plain.s->v))
        << name << " v at " << first_difference(fast.s->v, plain.s->v, -1, 501);
}

struct Grid {
    int nx, ny;
    double gr, dt;
    int steps;
    double spin = 0; // a turning cylinder: the wall's pressure rule has a slope
};

// The smallest grid, odd and even counts, one ring of each extreme with the other small, the
// default and the largest; two with the cylinder turning.
const Grid kGrids[] = {
    {4, 4, 1.155, 0.01, 12},        {5, 4, 1.155, 0.01, 12},         {4, 7, 1.155, 0.01, 12},
    {7, 9, 1.155, 0.01, 12},        {8, 10, 1.155, 0.01, 12},        {12, 5, 1.155, 0.01, 12},
    {29, 33, 1.155, 0.01, 12},      {30, 34, 1.1, 0.01, 12},         {299, 12, 1.155, 0.01, 6},
    {13, 150, 1.02, 0.01, 6},       {61, 41, 1.155, 0.01, 40},       {299, 500, 1.01, 0.002, 3},
    {29, 33, 1.155, 0.01, 12, 1.5}, {61, 41, 1.155, 0.01, 40, -0.8},
};

TEST_P(Kernel, SameBitsAsThePlainSweepOnEveryGrid) {
    const PoissKernel k = GetParam();
    for (const auto& g : kGrids) {
        SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
        Params prm;
        prm.nx           = g.nx;
        prm.ny           = g.ny;
        prm.gr           = g.gr;
        prm.dt           = g.dt;
        prm.spin         = g.spin;
        const auto plain = run(PoissKernel::plain, prm, g.steps);
        expect_same(run(k, prm, g.steps), plain, kernel_name(k));
    }
}

TEST_P(Kernel, DivergingRunOverflowsAtTheSameStepThenGoesOnToNaN) {
    Params prm;
    prm.re           = 1e5;
    prm.dt           = 0.1;
    const int steps  = 40; // overflow at step 10; the fields go infinite and NaN later
    const auto plain = run(PoissKernel::plain, prm, steps);
    int first        = 0;
    while (plain.steps[first].verdict != Verdict::overflow)
        ++first;
    EXPECT_LT(first, 20);
    EXPECT_TRUE(std::isnan(plain.steps.back().err)); // the run reached NaN
    expect_same(run(GetParam(), prm, steps), plain, kernel_name(GetParam()));
}

// Norm R of the next plain sweep of s, made on s (boundp first, as the solve makes it).
double next_sweep_norm(State& s) {
    boundp(s);
    double S = 0;
    for (int i = 2; i <= s.ny - 1; ++i)
        for (int j = 2; j <= s.nx; ++j) {
            const double p0 = s.p(i, j);
            const double T  = s.c1(i, j) * (s.p(i, j - 1) + s.p(i, j + 1))
                             + s.c2(i, j)
                                   * (s.p(i + 1, j + 1) - s.p(i + 1, j - 1) - s.p(i - 1, j + 1)
                                      + s.p(i - 1, j - 1))
                             + s.c3(i, j) * (s.p(i - 1, j) + s.p(i + 1, j))
                             + s.c4(i, j) * (s.p(i, j + 1) - s.p(i, j - 1))
                             + s.c5(i, j) * (s.p(i + 1, j) - s.p(i - 1, j)) + s.rhsp(i, j);
            const double delta = 0.5 * T / (s.c1(i, j) + s.c3(i, j)) - p0;
            s.p(i, j)          = p0 + s.omgp * delta;
            S                  = S + delta * delta;
        }
    return std::sqrt(S / (s.nx - 1) / (s.ny - 1));
}

TEST_P(Kernel, StopAtTheSameSweepWithTheToleranceOnASweepNorm) {
    // The tolerance equal to the norm of sweep 6 (no stop: the test is strict) and one ulp above
    // it (stop): the order of the additions decides, and the kernels must decide as plain does.
    use_poiss_kernel(PoissKernel::plain);
    auto start = make_state();
    for (int n = 0; n < 25; ++n)
        advance(*start);
    auto probe = std::make_unique<State>(*start);
    pressure_source(*probe);
    double norm = 0;
    for (int k = 1; k <= 6; ++k)
        norm = next_sweep_norm(*probe);
    for (const double epsp : {norm, std::nextafter(norm, 1.0), std::nextafter(norm, 0.0)}) {
        auto plain          = std::make_unique<State>(*start);
        plain->epsp         = epsp;
        const int itp_plain = poiss(*plain, PoissKernel::plain);
        auto fast           = std::make_unique<State>(*start);
        fast->epsp          = epsp;
        const int itp       = poiss(*fast, GetParam());
        EXPECT_EQ(itp, itp_plain) << "epsp " << epsp;
        EXPECT_TRUE(same_bits(fast->p, plain->p)) << "epsp " << epsp;
    }
}

TEST_P(Kernel, NaNInThePressureSweepsToTheLimitAsPlainDoes) {
    use_poiss_kernel(PoissKernel::plain);
    auto start = make_state();
    for (int n = 0; n < 10; ++n)
        advance(*start);
    start->p(20, 30)    = std::nan("");
    auto plain          = std::make_unique<State>(*start);
    const int itp_plain = poiss(*plain, PoissKernel::plain);
    EXPECT_EQ(itp_plain, plain->itpmax);
    auto fast     = std::make_unique<State>(*start);
    const int itp = poiss(*fast, GetParam());
    EXPECT_EQ(itp, itp_plain);
    EXPECT_TRUE(same_bits(fast->p, plain->p))
        << "p at " << first_difference(fast->p, plain->p, 0, 501);
}

INSTANTIATE_TEST_SUITE_P(Fast, Kernel, ::testing::ValuesIn(kFast),
                         [](const auto& k) { return std::string(kernel_name(k.param)); });

TEST(KernelNames, ReadBackAndUnknownNamesRefused) {
    for (const auto k :
         {PoissKernel::plain, PoissKernel::scalar, PoissKernel::avx2, PoissKernel::avx512})
        EXPECT_EQ(kernel_from(kernel_name(k)), k);
    EXPECT_FALSE(kernel_from("AVX512"));
    EXPECT_FALSE(kernel_from(""));
    EXPECT_TRUE(kernel_supported(PoissKernel::scalar));
}

} // namespace
} // namespace viruraz
