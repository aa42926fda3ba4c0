// Dye tracers in prescribed flows: where the step is exact, where it is second order, and what
// keeps the particles on the grid (the wall, the seam, the outer ring, the buffer's bound).
#include "analysis/tracers.hpp"
#include "common/flow_state.hpp"
#include "state/archive.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

namespace viruraz {
namespace {

using testing::grid_state;

// Both time levels of the velocity set to (u, v) = f(x, y) at every node.
template <class F> void lay_velocity(State& s, F f) {
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j) {
            const auto [u, v] = f(s.x(i, j), s.y(i, j));
            s.u(i, j) = s.uo(i, j) = u;
            s.v(i, j) = s.vo(i, j) = v;
        }
}

// Tracers with no sources, holding the given particles.
Tracers holding(const State& s, std::initializer_list<Tracer> ps,
                std::size_t most = Tracers::kMost) {
    Tracers tr(s, {}, most);
    for (const Tracer& p : ps)
        tr.add(p);
    return tr;
}

TEST(GridLocator, FindsTheCellOfEveryNodeAndBetween) {
    struct Case {
        Params prm;
        const char* name;
    };
    const Case cases[] = {{{}, "default grid"},
                          {{121, 81, 100, 0.01, 2, 1.074}, "fine grid"},
                          {{61, 41, 100, 0.01, 2, 1.0}, "equal spacings"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = grid_state(c.prm);
        const GridLocator g(*s);
        // The midpoint of every cell in r and θ is found in that very cell, at (½, ½).
        for (int i = 1; i < s->ny; ++i)
            for (int j = 1; j < s->nx; ++j) {
                const double r0     = std::hypot(s->x(i, 1), s->y(i, 1));
                const double r1     = std::hypot(s->x(i + 1, 1), s->y(i + 1, 1));
                const double th     = (j - 0.5) * 2 * std::numbers::pi / (s->nx - 1);
                const double r      = 0.5 * (r0 + r1);
                const GridCell cell = g.locate(r * std::cos(th), r * std::sin(th));
                ASSERT_EQ(cell.i, i) << "j " << j;
                ASSERT_EQ(cell.j, j) << "i " << i;
                EXPECT_NEAR(cell.s, 0.5, 1e-9);
                EXPECT_NEAR(cell.t, 0.5, 1e-9);
            }
        // A node is found at a corner of a cell beside it, whatever the rounding of its radius.
        for (int i = 1; i <= s->ny; ++i) {
            const GridCell cell = g.locate(s->x(i, 7), s->y(i, 7));
            const double r      = std::hypot(s->x(cell.i, 1), s->y(cell.i, 1)) * (1 - cell.t)
                             + std::hypot(s->x(cell.i + 1, 1), s->y(cell.i + 1, 1)) * cell.t;
            EXPECT_NEAR(r, std::hypot(s->x(i, 7), s->y(i, 7)), 1e-12) << "ring " << i;
        }
    }
}

// A uniform stream carries a particle by u·dt, to rounding, wherever it lies: across the seam
// and across rings of any spacing.
TEST(Tracers, UniformFlowMovesAParticleByUTimesDt) {
    struct Case {
        double u, v, x, y, dt;
        const char* name;
    };
    const Case cases[] = {
        {1, 0, 3, 2, 0.01, "along x"},
        {0.3, -0.7, -1.2, 4.5, 0.05, "oblique"},
        {0, 1, 2, -0.004, 0.01, "across the seam, upward"},
        {0, -1, 2, 0.004, 0.01, "across the seam, downward"},
        {-2, 0.5, 6, -6, 0.2, "far out, long step"},
    };
    const auto s = grid_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay_velocity(*s, [&](double, double) { return std::pair{c.u, c.v}; });
        Tracers tr = holding(*s, {{c.x, c.y, 0}});
        tr.carry(s->uo, s->vo, s->u, s->v, c.dt);
        ASSERT_EQ(tr.size(), 1u);
        EXPECT_NEAR(tr[0].x, c.x + c.u * c.dt, 1e-14);
        EXPECT_NEAR(tr[0].y, c.y + c.v * c.dt, 1e-14);
    }
}

// Solid-body rotation u = −Ω·y, v = Ω·x: after one turn a particle is back on its radius with an
// error that falls at least as dt², also on a turn across the seam of the grid.
TEST(Tracers, SolidBodyRotationKeepsTheRadiusToSecondOrder) {
    const double omega = 1;
    const auto s       = grid_state();
    lay_velocity(*s, [&](double x, double y) { return std::pair{-omega * y, omega * x}; });
    for (const double r0 : {1.0, 2.5}) {
        SCOPED_TRACE("radius " + std::to_string(r0));
        double before = 0;
        for (const int steps : {100, 200, 400}) {
            const double dt = 2 * std::numbers::pi / omega / steps;
            Tracers tr      = holding(*s, {{r0, 0.001, 0}});
            for (int k = 0; k < steps; ++k)
                tr.carry(s->uo, s->vo, s->u, s->v, dt);
            ASSERT_EQ(tr.size(), 1u);
            const double err = std::fabs(std::hypot(tr[0].x, tr[0].y) - r0);
            EXPECT_LT(err, 1e-2 * r0);
            if (before > 0) {
                EXPECT_LT(err, before / 3.5) << steps << " steps";
            }
            before = err;
        }
    }
}

// A flow into the cylinder, however strong, leaves every particle on or outside ring 2.
TEST(Tracers, NeverEnterTheWall) {
    const auto s = grid_state();
    const GridLocator g(*s);
    for (const double strength : {0.1, 5.0, 500.0}) {
        SCOPED_TRACE("inflow " + std::to_string(strength));
        lay_velocity(*s, [&](double x, double y) {
            const double r = std::hypot(x, y);
            return std::pair{-strength * x / r, -strength * y / r};
        });
        Tracers tr = holding(*s, {{0.52, 0, 0}, {0, -0.6, 0}, {-1, 1, 0}, {0.506, 0.01, 0}});
        for (int k = 0; k < 50; ++k) {
            tr.carry(s->uo, s->vo, s->u, s->v, 0.01);
            ASSERT_EQ(tr.size(), 4u);
            for (std::size_t m = 0; m < tr.size(); ++m)
                ASSERT_GE(std::hypot(tr[m].x, tr[m].y), g.nearest() * (1 - 1e-15))
                    << "particle " << m << " step " << k;
        }
    }
}

// A particle that passes the outer ring is dropped; the others keep their order.
TEST(Tracers, DroppedBeyondTheOuterRing) {
    const auto s = grid_state();
    const GridLocator g(*s);
    lay_velocity(*s, [](double, double) { return std::pair{1.0, 0.0}; });
    const double edge = g.outer();
    Tracers tr        = holding(*s, {{0, 2, 1}, {edge - 0.005, 0, 2}, {0, -2, 3}, {-3, 0, 4}});
    tr.carry(s->uo, s->vo, s->u, s->v, 0.01);
    ASSERT_EQ(tr.size(), 3u);
    EXPECT_EQ(tr[0].born, 1);
    EXPECT_EQ(tr[1].born, 3);
    EXPECT_EQ(tr[2].born, 4);
}

// However long the dye runs, the buffer holds at most its bound, the newest particles, oldest
// first.
TEST(Tracers, TheBufferNeverPassesItsBound) {
    const auto s = grid_state();
    lay_velocity(*s, [](double, double) { return std::pair{0.2, 0.0}; });
    for (const std::size_t most : {std::size_t(1), std::size_t(7), std::size_t(64)}) {
        SCOPED_TRACE("bound " + std::to_string(most));
        Tracers tr(*s, dye_sources(), most);
        s->dt = 0.01;
        for (int k = 1; k <= 300; ++k) {
            s->t = 0.01 * k;
            tr.advance(*s);
            ASSERT_LE(tr.size(), most);
            for (std::size_t m = 1; m < tr.size(); ++m)
                ASSERT_LE(tr[m - 1].born, tr[m].born);
        }
        EXPECT_EQ(tr.size(), most);
        EXPECT_GT(tr[tr.size() - 1].born, s->t - Tracers::kReleaseInterval); // the last release
    }
}

// The dye is released every 0.02 time units, at every step when the step is longer.
TEST(Tracers, ReleasedEveryFiftiethOfATimeUnit) {
    const auto s = grid_state();
    struct Case {
        double dt;
        std::size_t after_ten_steps; // releases in ten steps, eight particles each
    };
    for (const Case c : {Case{0.01, 5 * 8}, Case{0.005, 3 * 8}, Case{0.05, 10 * 8}}) {
        SCOPED_TRACE("dt " + std::to_string(c.dt));
        Tracers tr(*s);
        s->dt = c.dt;
        for (int k = 1; k <= 10; ++k) {
            s->t = c.dt * k;
            tr.advance(*s); // at rest: nothing moves, nothing leaves
        }
        EXPECT_EQ(tr.size(), c.after_ten_steps);
    }
}

// Written and read back, the particles carry on bit for bit as those never written.
TEST(Tracers, CarryOnExactlyAfterAnArchiveRoundTrip) {
    const auto s = grid_state();
    lay_velocity(*s, [](double x, double y) { return std::pair{1 + 0.3 * y, 0.2 * x}; });
    s->dt = 0.01;
    Tracers a(*s, dye_sources(), 100);
    for (int k = 1; k <= 40; ++k) { // the ring wrapped round: its first is not at 0
        s->t = 0.01 * k;
        a.advance(*s);
    }
    ArchiveWriter out;
    out(a);
    Tracers b(*s, dye_sources(), 100);
    ArchiveReader in(out.bytes());
    in(b);
    EXPECT_EQ(in.left(), 0u);
    for (int k = 41; k <= 60; ++k) {
        s->t = 0.01 * k;
        a.advance(*s);
        b.advance(*s);
    }
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t m = 0; m < a.size(); ++m) {
        EXPECT_EQ(a[m].x, b[m].x);
        EXPECT_EQ(a[m].y, b[m].y);
        EXPECT_EQ(a[m].born, b[m].born);
    }
}

} // namespace
} // namespace viruraz
