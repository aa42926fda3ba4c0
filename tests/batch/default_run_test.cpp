// Regression fixture: the field after 20 steps of the default run, as the batch runner saves it
// (data/default20.txt). Every node must stay within 1e-12 of it, so a change to the method or to
// its arithmetic beyond rounding shows here; the first step is checked against its worked value.
#include "resultfile/resultfile.hpp"
#include "solver/solver.hpp"
#include "solver/start.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace viruraz {
namespace {

TEST(DefaultRun, TwentyStepsGiveTheSavedField) {
    auto s = start_run(Params{});
    // From rest the first step changes only the outer ring (u 0 → 1): err² = 61/2204.
    const StepReport first = advance(*s);
    EXPECT_NEAR(first.err, std::sqrt(61.0 / 2204), 1e-12);
    EXPECT_EQ(first.itp, 1);
    EXPECT_EQ(first.itv, 1);
    for (int k = 2; k <= 20; ++k)
        ASSERT_EQ(advance(*s).verdict, Verdict::running) << "step " << k;

    auto saved = std::make_unique<State>();
    setup(*saved, Params{});
    const auto read = read_result(*saved, VIRURAZ_BATCH_DATA "/default20.txt");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_NEAR(*read, s->t, 1e-12);
    EXPECT_EQ(saved->re, 100);
    int off = 0;
    for (int i = 1; i <= 41; ++i)
        for (int j = 1; j <= 61; ++j) {
            const bool near = std::fabs(s->u(i, j) - saved->u(i, j)) <= 1e-12
                              && std::fabs(s->v(i, j) - saved->v(i, j)) <= 1e-12
                              && std::fabs(s->p(i, j) - saved->p(i, j)) <= 1e-12;
            if (!near && ++off <= 5)
                ADD_FAILURE() << "node (" << i << ", " << j << "): u " << s->u(i, j) << " vs "
                              << saved->u(i, j) << ", v " << s->v(i, j) << " vs " << saved->v(i, j)
                              << ", p " << s->p(i, j) << " vs " << saved->p(i, j);
        }
    EXPECT_EQ(off, 0) << "nodes off by more than 1e-12";
}

} // namespace
} // namespace viruraz
