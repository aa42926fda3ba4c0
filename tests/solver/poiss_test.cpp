// The pressure solve: its start from rest, its stopping rule, and the equation it converges to.
#include "common/default_state.hpp"
#include "solver/reference.hpp"
#include "solver/solver.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace viruraz {
namespace {

using testing::make_state;

TEST(Poiss, FromRestOneSweepAndNoPressure) {
    auto s  = make_state();
    int itp = -1;
    itp     = poiss(*s);
    EXPECT_EQ(itp, 1);
    for (int i = 0; i <= s->ny + 1; ++i)
        for (int j = 0; j <= s->nx + 1; ++j)
            EXPECT_EQ(s->p(i, j), 0);
}

TEST(Poiss, UniformStreamAndPressureStayAsTheyAre) {
    auto s = make_state();
    for (int i = -1; i <= s->ny + 2; ++i)
        for (int j = -1; j <= s->nx + 2; ++j) {
            s->u(i, j) = 0.8;
            s->v(i, j) = -0.3;
        }
    for (int i = 0; i <= s->ny + 1; ++i)
        for (int j = 0; j <= s->nx + 1; ++j)
            s->p(i, j) = 1.25;
    int itp = 0;
    itp     = poiss(*s);
    EXPECT_EQ(itp, 1);
    for (int i = 2; i < s->ny; ++i)
        for (int j = 2; j <= s->nx; ++j)
            EXPECT_NEAR(s->p(i, j), 1.25, 1e-13);
}

// A velocity field with a source: D ≠ 0 everywhere, so the pressure has work to do.
void swirl(State& s) {
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx + 1; ++j) {
            const double x = s.x(i, j == s.nx + 1 ? 2 : j), y = s.y(i, j == s.nx + 1 ? 2 : j);
            s.u(i, j) = 0.1 * x - 0.3 * y + 0.05 * x * y;
            s.v(i, j) = 0.2 * x + 0.1 * y * y;
        }
}

TEST(Poiss, StopsAfterTheLastSweepWhenNotConverged) {
    auto s = make_state();
    swirl(*s);
    s->epsp = 0; // R < 0 never holds
    int itp = 0;
    itp     = poiss(*s);
    EXPECT_EQ(itp, s->itpmax);
}

TEST(Poiss, SweepsAsThePlainFormulaOrder) {
    // The kernel must give, bit for bit, what the formulas give node by node in their order.
    auto fast = make_state();
    for (int k = 0; k < 30; ++k)
        advance(*fast); // a developed field with a pressure
    swirl(*fast);
    fast->itpmax   = 7;
    fast->epsp     = 0;
    const auto ref = std::make_unique<State>(*fast);
    int itp = 0, itp_ref = 0;
    itp = poiss(*fast);
    reference::poiss(*ref, itp_ref);
    EXPECT_EQ(itp, itp_ref);
    for (int i = 0; i <= fast->ny + 1; ++i)
        for (int j = 0; j <= fast->nx + 1; ++j)
            ASSERT_EQ(fast->p(i, j), ref->p(i, j)) << i << "," << j;
}

TEST(Poiss, RightHandSideIsTheDivergenceTermOfALinearField) {
    // For u = a·x + b·y, v = c·x + d·y the central differences are exact on any grid:
    // D = a + d, Q = a² + 2·b·c + d², rhsp = Q − D/dt.
    auto s         = make_state();
    const double a = 0.3, b = -0.2, c = 0.5, d = 0.1;
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx + 1; ++j) {
            const int jj = j == s->nx + 1 ? 2 : j;
            s->u(i, j)   = a * s->x(i, jj) + b * s->y(i, jj);
            s->v(i, j)   = c * s->x(i, jj) + d * s->y(i, jj);
        }
    poiss(*s);
    const double want = a * a + 2 * b * c + d * d - (a + d) / s->dt;
    for (int i = 2; i < s->ny; ++i)
        for (int j = 2; j <= s->nx; ++j)
            EXPECT_NEAR(s->rhsp(i, j), want, 1e-9);
}

} // namespace
} // namespace viruraz
