// Boundary rules: prescribed rings, mirrored ghost rows, periodic copies, untouched corners.
#include "common/default_state.hpp"
#include "solver/solver.hpp"

#include <gtest/gtest.h>

namespace viruraz {
namespace {

using testing::make_state;

// Fill the velocity with values unlike any boundary value, ghost nodes included.
void scramble(State& s) {
    for (int i = -1; i <= 501; ++i)
        for (int j = -1; j <= 301; ++j) {
            s.u(i, j) = 0.25 + 0.001 * i + 0.0001 * j;
            s.v(i, j) = -0.5 + 0.002 * i - 0.0003 * j;
        }
}

TEST(Boundv, PrescribedRingsReachEveryColumn) {
    auto s = make_state();
    scramble(*s);
    boundv(*s);
    for (int j = 0; j <= s->nx + 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(s->u(s->ny, j), 1);
        EXPECT_EQ(s->v(s->ny, j), 0);
        EXPECT_EQ(s->u(1, j), 0);
        EXPECT_EQ(s->v(1, j), 0);
    }
}

TEST(Boundv, GhostRowsMirrorTheRowsInside) {
    auto s = make_state();
    scramble(*s);
    boundv(*s);
    // Column 1 is rewritten by the seam copy after its ghost nodes were set, so look at 2..nx.
    const int ny = s->ny;
    for (int j = 2; j <= s->nx; ++j) {
        EXPECT_EQ(s->u(ny + 1, j), s->u(ny - 1, j)); // even: zero η difference of u
        EXPECT_EQ(s->v(ny + 1, j), -s->v(ny - 1, j));
        EXPECT_EQ(s->u(0, j), -s->u(2, j)); // through the wall value 0
        EXPECT_EQ(s->v(0, j), -s->v(2, j));
    }
}

TEST(Boundv, SeamAndGhostColumnsAreCopies) {
    auto s = make_state();
    scramble(*s);
    boundv(*s);
    for (int i = 1; i <= s->ny; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s->u(i, 0), s->u(i, 60));
        EXPECT_EQ(s->u(i, 1), s->u(i, 61));
        EXPECT_EQ(s->u(i, 62), s->u(i, 2));
        EXPECT_EQ(s->u(i, 63), s->u(i, 3));
        EXPECT_EQ(s->v(i, 0), s->v(i, 60));
        EXPECT_EQ(s->v(i, 1), s->v(i, 61));
        EXPECT_EQ(s->v(i, 62), s->v(i, 2));
        EXPECT_EQ(s->v(i, 63), s->v(i, 3));
    }
}

TEST(Boundv, NeverWritesTheOutermostCorners) {
    auto s = make_state();
    scramble(*s);
    const int ny = s->ny, nx = s->nx;
    const int corners[][2] = {{0, 0},      {0, nx + 1},      {0, nx + 2},
                              {ny + 1, 0}, {ny + 1, nx + 1}, {ny + 1, nx + 2}};
    const auto before      = std::make_unique<State>(*s);
    boundv(*s);
    for (const auto& c : corners) {
        EXPECT_EQ(s->u(c[0], c[1]), before->u(c[0], c[1]));
        EXPECT_EQ(s->v(c[0], c[1]), before->v(c[0], c[1]));
    }
}

TEST(Boundp, SeamDecidesTheCorners) {
    auto s = make_state();
    for (int i = 0; i <= s->ny + 1; ++i)
        for (int j = 0; j <= s->nx + 1; ++j)
            s->p(i, j) = 0.3 * i * i - 0.07 * j + 0.01 * i * j;
    boundp(*s);
    const int nx = s->nx, ny = s->ny;
    EXPECT_EQ(s->p(1, 1), s->p(1, nx));
    EXPECT_EQ(s->p(1, nx), (4 * s->p(2, nx) - s->p(3, nx)) / 3);
    EXPECT_EQ(s->p(ny, 1), s->p(ny, nx));
    EXPECT_EQ(s->p(1, nx + 1), s->p(1, 2));
    EXPECT_EQ(s->p(ny, nx + 1), s->p(ny, 2));
    for (int i = 2; i < ny; ++i) {
        EXPECT_EQ(s->p(i, 1), s->p(i, nx));
        EXPECT_EQ(s->p(i, nx + 1), s->p(i, 2));
    }
}

TEST(Boundp, KeepsFieldsWithZeroNormalDerivative) {
    auto s         = make_state();
    const int ny   = s->ny;
    const auto set = [&](auto f) {
        for (int i = 1; i <= ny; ++i)
            for (int j = 0; j <= s->nx + 1; ++j)
                s->p(i, j) = f(i);
    };
    set([](int i) { return double((i - 1) * (i - 1)); });
    boundp(*s);
    for (int j = 1; j <= s->nx + 1; ++j)
        EXPECT_EQ(s->p(1, j), 0);

    set([&](int i) { return double((i - ny) * (i - ny)); });
    boundp(*s);
    for (int j = 1; j <= s->nx + 1; ++j)
        EXPECT_EQ(s->p(ny, j), 0);

    set([](int) { return 1.7; });
    boundp(*s);
    for (int j = 1; j <= s->nx + 1; ++j) {
        EXPECT_NEAR(s->p(1, j), 1.7, 1e-15);
        EXPECT_NEAR(s->p(ny, j), 1.7, 1e-15);
    }
}

TEST(Boundp, ThreeRingsShareTheirNodes) {
    // With three rings the outer rule reads the wall value written a moment before.
    auto s = std::make_unique<State>();
    s->nx  = 5;
    s->ny  = 3;
    for (int j = 1; j <= 5; ++j) {
        s->p(1, j) = 9;
        s->p(2, j) = 3;
        s->p(3, j) = 6;
    }
    boundp(*s);
    EXPECT_EQ(s->p(1, 2), (4 * 3.0 - 6) / 3);
    EXPECT_EQ(s->p(3, 2), (4 * 3.0 - s->p(1, 2)) / 3);
}

} // namespace
} // namespace viruraz
