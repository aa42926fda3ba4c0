// The momentum solve: the start from rest, a uniform stream it must leave alone, its sweep
// limit, and the shift of the time levels.
#include "common/default_state.hpp"
#include "solver/reference.hpp"
#include "solver/solver.hpp"

#include <gtest/gtest.h>

namespace viruraz {
namespace {

using testing::make_state;

TEST(Navi, FromRestOneSweepAndTheOuterStream) {
    auto s = make_state();
    EXPECT_EQ(navi(*s), 1);
    for (int i = 2; i < s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j) {
            EXPECT_EQ(s->u(i, j), 0);
            EXPECT_EQ(s->v(i, j), 0);
            EXPECT_EQ(s->uo(i, j), 0);
            EXPECT_EQ(s->vo(i, j), 0);
        }
    for (int j = 0; j <= s->nx + 2; ++j) {
        EXPECT_EQ(s->u(s->ny, j), 1);
        EXPECT_EQ(s->v(s->ny, j), 0);
    }
}

TEST(Navi, UniformStateIsBalancedByTheDiagonal) {
    auto s         = make_state();
    const double a = 0.7, b = -0.4;
    for (int i = -1; i <= s->ny + 2; ++i)
        for (int j = -1; j <= s->nx + 2; ++j) {
            s->u(i, j) = a;
            s->v(i, j) = b;
        }
    for (int i = 0; i <= s->ny + 1; ++i)
        for (int j = 0; j <= s->nx + 1; ++j) {
            s->uo(i, j) = a;
            s->vo(i, j) = b;
            s->p(i, j)  = 2.5;
        }
    // boundv after the sweep restores the rings; judge the interior rows away from them.
    const int sweeps = navi(*s);
    EXPECT_EQ(sweeps, 1);
    for (int i = 3; i < s->ny - 2; ++i)
        for (int j = 2; j <= s->nx; ++j) {
            EXPECT_NEAR(s->u(i, j), a, 1e-12);
            EXPECT_NEAR(s->v(i, j), b, 1e-12);
        }
}

TEST(Navi, RunsTheLastSweepWhenNotConvergedAndShiftsTheLevels) {
    auto s = make_state();
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j) {
            s->u(i, j)  = 0.5 + 0.01 * j;
            s->v(i, j)  = 0.02 * i;
            s->uo(i, j) = 0.4;
        }
    boundv(*s);
    const auto entry = std::make_unique<State>(*s);
    s->epsv          = 0;
    EXPECT_EQ(navi(*s), s->itvmax);
    for (int i = 2; i < s->ny; ++i)
        for (int j = 2; j <= s->nx; ++j) {
            EXPECT_EQ(s->uo(i, j), entry->u(i, j));
            EXPECT_EQ(s->vo(i, j), entry->v(i, j));
        }
    // Outside the relaxed nodes the previous level is not the momentum solve's business.
    EXPECT_EQ(s->uo(1, 5), 0.4);
    EXPECT_EQ(s->uo(s->ny, 5), 0.4);
    EXPECT_EQ(s->uo(5, 1), 0.4);
    // Column 1 is never relaxed: it is the seam copy of column nx.
    for (int i = 1; i <= s->ny; ++i)
        EXPECT_EQ(s->u(i, 1), s->u(i, s->nx));
}

} // namespace
} // namespace viruraz

namespace viruraz {
namespace {

TEST(Navi, RowKernelMatchesThePlainFormulaOrder) {
    auto fast = testing::make_state();
    for (int k = 0; k < 40; ++k)
        advance(*fast); // a field with a wake and a pressure
    for (const double epsv : {1e-8, 0.0}) {
        SCOPED_TRACE(epsv);
        fast->epsv     = epsv;
        const auto ref = std::make_unique<State>(*fast);
        EXPECT_EQ(navi(*fast), reference::navi(*ref));
        for (int i = -1; i <= fast->ny + 1; ++i)
            for (int j = -1; j <= fast->nx + 2; ++j) {
                ASSERT_EQ(fast->u(i, j), ref->u(i, j)) << i << "," << j;
                ASSERT_EQ(fast->v(i, j), ref->v(i, j)) << i << "," << j;
            }
        for (int i = 2; i < fast->ny; ++i)
            for (int j = 2; j <= fast->nx; ++j)
                ASSERT_EQ(fast->uo(i, j), ref->uo(i, j));
    }
}

} // namespace
} // namespace viruraz
