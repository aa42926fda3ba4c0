// The same flow, bit for bit: velocity, pressure and clock.
#pragma once

#include "state/state.hpp"

#include <gtest/gtest.h>

namespace viruraz::testing {

inline void expect_same_flow(const State& a, const State& b) {
    EXPECT_EQ(a.nt, b.nt);
    EXPECT_EQ(a.t, b.t);
    EXPECT_TRUE(a.u.a == b.u.a);
    EXPECT_TRUE(a.v.a == b.v.a);
    EXPECT_TRUE(a.p.a == b.p.a);
}

} // namespace viruraz::testing
