// Metrics of the polar O-grid against their closed forms and worked values.
#include "common/default_state.hpp"
#include "grid/grid.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace viruraz {
namespace {

using testing::make_state;

TEST(Vtrans, WorkedValuesOnTheDefaultGrid) {
    auto s         = make_state();
    const double J = s->xxi(2, 2) * s->yet(2, 2) - s->xet(2, 2) * s->yxi(2, 2);
    EXPECT_NEAR(J, -2.843892834e-4, 1e-12);
    EXPECT_NEAR(s->jinv(2, 2), -3516.30690166, 1e-7);
    EXPECT_NEAR(s->c1(2, 2), 358.879054868, 1e-8);
    EXPECT_NEAR(s->c3(2, 2), 34452.8722391, 1e-6);
    EXPECT_NEAR(s->c5(2, 2), -2293.76697934, 1e-7);
    EXPECT_NEAR(s->jinv(40, 2), -0.793742136305, 1e-12);
    EXPECT_NEAR(s->c1(40, 2), 1.0431919789, 1e-10);
    EXPECT_NEAR(s->c3(40, 2), 0.603941164898, 1e-12);
    EXPECT_NEAR(s->c5(40, 2), -0.00184066100624, 1e-14);
}

TEST(Vtrans, PolarGridClosedForms) {
    const Params prm;
    auto s           = make_state(prm);
    const double dth = 2 * std::acos(-1.0) / (s->nx - 1);
    for (int i = 2; i <= s->nym; ++i) {
        const double r  = ring_radius(i, prm.gr);
        const double dr = ring_radius(i + 1, prm.gr) - ring_radius(i - 1, prm.gr);
        for (int j = 2; j <= s->nx; ++j) {
            const double J = 1 / s->jinv(i, j);
            EXPECT_LT(s->jinv(i, j), 0);
            EXPECT_NEAR(J, -0.5 * r * std::sin(dth) * dr, 1e-12 * std::fabs(J));
            EXPECT_NEAR(s->c1(i, j), 1 / std::pow(r * std::sin(dth), 2), 1e-11 * s->c1(i, j));
            EXPECT_NEAR(s->c3(i, j), 4 / (dr * dr), 1e-11 * s->c3(i, j));
            EXPECT_LT(std::fabs(s->c2(i, j)), 1e-13 * s->c1(i, j));
            EXPECT_LT(std::fabs(s->c4(i, j)), 1e-13 * s->c1(i, j));
            // Direction-free quantities are the same all round the ring, seam node included.
            EXPECT_NEAR(s->jinv(i, j), s->jinv(i, 2), 1e-12 * std::fabs(s->jinv(i, 2)));
            EXPECT_NEAR(s->c1(i, j), s->c1(i, 2), 1e-12 * s->c1(i, 2));
            EXPECT_NEAR(s->c3(i, j), s->c3(i, 2), 1e-12 * s->c3(i, 2));
            EXPECT_NEAR(s->c5(i, j), s->c5(i, 2), 1e-10 * std::fabs(s->c5(i, 2)));
        }
    }
}

TEST(Vtrans, LeavesWallOuterRingAndColumnOneAtZero) {
    auto s               = make_state();
    const Node* arrays[] = {&s->xxi, &s->xet, &s->yxi, &s->yet, &s->jinv,
                            &s->c1,  &s->c2,  &s->c3,  &s->c4,  &s->c5};
    for (const Node* a : arrays) {
        for (int j = 0; j <= s->nx + 1; ++j) {
            EXPECT_EQ((*a)(1, j), 0);
            EXPECT_EQ((*a)(s->ny, j), 0);
        }
        for (int i = 0; i <= s->ny; ++i)
            EXPECT_EQ((*a)(i, 1), 0);
    }
}

} // namespace
} // namespace viruraz
