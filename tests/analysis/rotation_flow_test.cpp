// Flows of a turning cylinder: the mirror image of the flow when the turn is reversed, and the
// flow between the cylinder and a ring at rest, whose steady state is known exactly.
#include "analysis/forces.hpp"
#include "common/default_state.hpp"
#include "solver/solver.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace viruraz {
namespace {

struct Means {
    double cd = 0, cl = 0, cm = 0;
};

// Means of the forces over the last half of `steps` steps of a small grid turning at A.
Means run_turning(double A, int steps) {
    Params prm;
    prm.nx   = 25;
    prm.ny   = 17;
    prm.spin = A;
    auto s   = testing::make_state(prm);
    Means m;
    for (int k = 1; k <= steps; ++k) {
        advance(*s);
        if (k > steps / 2) {
            const Forces f = forces(*s);
            m.cd += f.cd / (steps - steps / 2);
            m.cl += f.cl / (steps - steps / 2);
            m.cm += f.cm / (steps - steps / 2);
        }
    }
    return m;
}

// The grid (odd nx) is its own mirror image in the x axis, so turning the other way gives the
// mirrored flow: the same drag, the opposite lift and moment. Only the sweeps' order, which
// runs one way round, tells the two apart, by what the solves leave unconverged: with the
// tolerances of every run that is two parts in a thousand.
TEST(TurningCylinder, ReversedTurnMirrorsTheForces) {
    for (const double A : {0.5, 1.5}) {
        SCOPED_TRACE(A);
        const Means ccw = run_turning(A, 100), cw = run_turning(-A, 100);
        EXPECT_LT(ccw.cl, -0.1); // the Magnus force: downward for a counter-clockwise turn
        EXPECT_LT(ccw.cm, 0);    // the fluid brakes the cylinder
        EXPECT_NEAR(cw.cd, ccw.cd, 5e-3 * ccw.cd);
        EXPECT_NEAR(cw.cl, -ccw.cl, 5e-3 * std::fabs(ccw.cl));
        EXPECT_NEAR(cw.cm, -ccw.cm, 5e-3 * std::fabs(ccw.cm));
    }
}

// Between the wall r = R turning at A and the outer ring r = R_o at rest, with no stream, the
// steady flow is u_θ = A·(R_o/r − r/R_o)/(R_o/R − R/R_o), u_r = 0 (A the wall's speed, Ω·R).
// The O-grid's rings are circles, so its only error is that of the differences.
TEST(TurningCylinder, FlowInsideARingAtRestIsTheExactOne) {
    Params prm;
    prm.nx    = 41;
    prm.ny    = 21;
    prm.re    = 10;
    prm.dt    = 0.02;
    prm.spin  = 1;
    auto s    = testing::make_state(prm);
    s->stream = 0;
    for (int k = 1; k <= 1000; ++k)
        if (advance(*s).verdict != Verdict::running)
            break;
    const double A = 1, R = 0.5, Ro = ring_radius(s->ny, prm.gr);
    double worst = 0, worst_ur = 0;
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx - 1; ++j) {
            const double r = std::hypot(s->x(i, j), s->y(i, j));
            const double c = s->x(i, j) / r, q = s->y(i, j) / r;
            const double ut    = -s->u(i, j) * q + s->v(i, j) * c;
            const double ur    = s->u(i, j) * c + s->v(i, j) * q;
            const double exact = A * (Ro / r - r / Ro) / (Ro / R - R / Ro);
            worst              = std::max(worst, std::fabs(ut - exact));
            worst_ur           = std::max(worst_ur, std::fabs(ur));
        }
    // 0.25 % of A in u_θ and 0.18 % in u_r on this grid, the latter what the pressure solve's
    // tolerance leaves of the divergence.
    EXPECT_LT(worst, 5e-3 * A);
    EXPECT_LT(worst_ur, 3e-3 * A);
}

} // namespace
} // namespace viruraz
