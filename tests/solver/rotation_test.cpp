// The turning wall: the velocity (u, v) = A·(−sin θ, cos θ) at every wall node and its ghost
// row, the kick's pulse in time, the centripetal pressure rise at the wall, and a wall at rest
// written exactly as before (+0, never −0).
#include "common/default_state.hpp"
#include "solver/solver.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace viruraz {
namespace {

void scramble(State& s) {
    for (int i = -1; i <= 501; ++i)
        for (int j = -1; j <= 301; ++j) {
            s.u(i, j) = 0.25 + 0.001 * i + 0.0001 * j;
            s.v(i, j) = -0.5 + 0.002 * i - 0.0003 * j;
        }
}

struct WallCase {
    const char* name;
    double spin;
    bool kick;
    double t;    // the time of the step
    double want; // the wall speed then
};

constexpr WallCase kWallCases[] = {
    {"Counterclockwise", 0.7, false, 5, 0.7},
    {"Clockwise", -1.3, false, 5, -1.3},
    {"KickAtItsPeak", 0, true, 1.5, kKickSpin},
    {"KickOnASpin", 1, true, 1.5, 1 + kKickSpin},
    {"KickHalfWay", 0, true, 1.25, kKickSpin* std::numbers::sqrt2 / 2},
    {"SpinAfterTheKick", -0.4, true, 2.5, -0.4},
};

TEST(TurningWall, EveryWallNodeMovesWithTheCylinder) {
    for (const WallCase& c : kWallCases) {
        SCOPED_TRACE(c.name);
        Params prm;
        prm.spin = c.spin;
        prm.kick = c.kick;
        auto s   = testing::make_state(prm);
        s->t     = c.t;
        EXPECT_NEAR(wall_speed(*s, c.t), c.want, 1e-15);
        scramble(*s);
        boundv(*s);
        const double dtheta = 2 * std::numbers::pi / (s->nx - 1);
        // Wall row, seam and ghost columns included: the periodic copies are the same angle.
        for (int j = 0; j <= s->nx + 2; ++j) {
            SCOPED_TRACE(j);
            const double theta = (j - 1) * dtheta;
            EXPECT_NEAR(s->u(1, j), -c.want * std::sin(theta), 1e-14);
            EXPECT_NEAR(s->v(1, j), c.want * std::cos(theta), 1e-14);
        }
        // Ghost row i = 0: the straight line through row 2 and the wall value (column 1 takes
        // its seam copy after the ghost row was set, so 2..nx).
        for (int j = 2; j <= s->nx; ++j) {
            EXPECT_EQ(s->u(0, j), 2 * s->u(1, j) - s->u(2, j));
            EXPECT_EQ(s->v(0, j), 2 * s->v(1, j) - s->v(2, j));
        }
        EXPECT_EQ(s->u(1, 1), s->u(1, s->nx)); // the seam: column 1 is column nx
        EXPECT_EQ(s->v(1, 1), s->v(1, s->nx));
    }
}

// A wall at rest, with or without the kick outside its pulse, takes the path of a cylinder that
// never turns: +0 on the wall and the plain mirror in the ghost row, to the bit.
TEST(TurningWall, WallAtRestIsWrittenAsBefore) {
    for (const auto& [kick, t] :
         {std::pair{false, 1.5}, {true, 0.5}, {true, 1.0}, {true, 2.0}, {true, 3.0}}) {
        SCOPED_TRACE(t);
        Params prm;
        prm.kick = kick;
        auto s   = testing::make_state(prm);
        s->t     = t;
        EXPECT_EQ(wall_speed(*s, t), 0);
        scramble(*s);
        boundv(*s);
        for (int j = 0; j <= s->nx + 2; ++j) {
            EXPECT_EQ(s->u(1, j), 0);
            EXPECT_FALSE(std::signbit(s->u(1, j)));
            EXPECT_FALSE(std::signbit(s->v(1, j)));
        }
        for (int j = 2; j <= s->nx; ++j)
            EXPECT_EQ(s->u(0, j), -s->u(2, j));
    }
}

// The pressure of a fluid turning with the wall rises outward by A²/R per unit radius there: a
// pressure linear in r with that slope is left as it is on the wall by boundp.
TEST(TurningWall, WallPressureRisesOutwardByTheCentripetalTerm) {
    for (const double A : {0.5, -1.2, 2.0}) {
        SCOPED_TRACE(A);
        Params prm;
        prm.spin       = A;
        auto s         = testing::make_state(prm);
        const double R = 0.5;
        for (int i = 1; i <= s->ny; ++i)
            for (int j = 1; j <= s->nx + 1; ++j)
                s->p(i, j) =
                    3
                    + A * A / R
                          * std::hypot(s->x(i, std::min(j, s->nx)), s->y(i, std::min(j, s->nx)));
        const double p1 = s->p(1, 7);
        boundp(*s);
        for (int j = 1; j <= s->nx + 1; ++j)
            EXPECT_NEAR(s->p(1, j), p1, 1e-12);
        // The same rule in the wavefront sweep's copy of it: a solve from this field, with no
        // source, keeps it.
        EXPECT_GT(wall_pressure_slope(*s, A), 0);
    }
    auto rest = testing::make_state();
    EXPECT_EQ(wall_pressure_slope(*rest, 0), 0);
}

} // namespace
} // namespace viruraz
