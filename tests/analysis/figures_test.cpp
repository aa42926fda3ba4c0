// The run record and the figures read from it, on runs whose every step is laid out by hand:
// the wall pressure p = −a·x − b·y gives Cd = a·π/2 and Cl = b·π/2, and the velocity
// u = r − 1/2 − L on the downstream axis (zero elsewhere, so no wall shear) a bubble of
// length L.
#include "analysis/figures.hpp"
#include "analysis/report.hpp"
#include "common/flow_state.hpp"
#include "solver/solver.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace viruraz {
namespace {

constexpr double kPi = std::numbers::pi;

struct StepFlow {
    double cd, cl, length;
};

// Records steps s.nt + 1 .. s.nt + n of dt = 0.01 whose forces and bubble follow `at(t)`.
void record_steps(RunRecord& rec, State& s, int n, const std::function<StepFlow(double)>& at) {
    for (int k = 1; k <= n; ++k) {
        s.nt += 1;
        s.t              = s.nt * s.dt;
        const StepFlow f = at(s.t);
        testing::lay_flow(s, [&](double x, double y) {
            const double r     = std::hypot(x, y);
            const bool on_axis = x > 0.5 + 1e-9 && std::fabs(y) < 1e-9;
            return testing::Flow{on_axis ? r - 0.5 - f.length : 0, 0,
                                 -f.cd * 2 / kPi * x - f.cl * 2 / kPi * y};
        });
        rec.record(s);
    }
}

// Records n steps from the start.
RunRecord recorded_run(State& s, int n, const std::function<StepFlow(double)>& at) {
    RunRecord rec(s);
    s.nt = 0;
    record_steps(rec, s, n, at);
    return rec;
}

TEST(RunRecord, KeepsEveryStepAndBlockMeans) {
    auto s         = testing::grid_state();
    const auto rec = recorded_run(*s, 120, [](double t) { return StepFlow{t, -t, 1.0 + t}; });
    ASSERT_EQ(rec.steps(), 120u);
    EXPECT_EQ(rec.blocks(), 3u); // 50 + 50 + 20
    EXPECT_EQ(rec.block_steps(2), 20u);
    EXPECT_EQ(rec.step().back(), 120);
    EXPECT_NEAR(rec.forces()[9].cd, 0.10, 1e-12);
    EXPECT_NEAR(rec.forces()[9].cl, -0.10, 1e-12);
    // Mean axis velocity over blocks 1 and 2 (steps 51..120): r − 1/2 − 1 − mean t.
    const auto u = rec.mean_axis_u(1, 3);
    EXPECT_NEAR(u[10], rec.axis_r()[10] - 1.5 - 0.855, 1e-12);
    // Wall Cp against the upstream outer node: 2·(p(1, j) − p(ny, ref)).
    const auto cp = rec.mean_cp(0, 1);
    EXPECT_NEAR(cp[0], 2 * (-0.255 * 2 / kPi * 0.5 + 0.255 * 2 / kPi * s->x(s->ny, 31)), 1e-12);
}

// A run longer than the stretch the figures read: the steps and blocks held stop growing, the
// steady window is the stretch, and the shedding figures keep the onset from the run's start.
TEST(RunRecord, HoldsATrailingStretchOfALongRun) {
    Params prm;
    prm.nx              = 21; // few rays keep the long run quick
    auto s              = testing::grid_state(prm);
    const std::size_t B = RunRecord::kBlock, blocks = RunRecord::kStretchBlocks;
    const int n = int(2 * blocks * B + 1234);
    RunRecord rec(*s);
    std::size_t most_held = 0;
    for (int k = 1; k <= n; ++k) {
        s->nt           = k;
        s->t            = k * s->dt;
        const double w  = 0.03 * std::sin(2 * kPi * s->t / 0.1);
        const double cl = 0.3 * std::sin(2 * kPi * s->t / 6) + w;
        testing::lay_flow(*s, [&](double x, double y) {
            const bool on_axis = x > 0.5 + 1e-9 && std::fabs(y) < 1e-9;
            return testing::Flow{on_axis ? std::hypot(x, y) - 0.8 : 0, 0, // L = 0.3
                                 -(1.5 + w) * 2 / kPi * x - cl * 2 / kPi * y};
        });
        rec.record(*s);
        most_held = std::max(most_held, rec.t().size());
    }
    ASSERT_EQ(rec.steps(), std::size_t(n));
    EXPECT_LE(most_held, (blocks + blocks / 8 + 1) * B);
    EXPECT_GE(rec.t().size(), blocks * B);
    ASSERT_GT(rec.first_step(), 0u);
    EXPECT_EQ(rec.first_step(), rec.first_block() * B);
    EXPECT_EQ(rec.step().front(), int(rec.first_step()) + 1);
    EXPECT_EQ(rec.t().back(), n * s->dt);

    const Figures fg = figures(rec);
    EXPECT_EQ(fg.steps, std::size_t(n));
    EXPECT_EQ(fg.steady.first_block, rec.blocks() - blocks);
    EXPECT_EQ(fg.steady.t_from, rec.t()[fg.steady.first_block * B - rec.first_step()]);
    EXPECT_NEAR(fg.steady.cd.mean, 1.5, 1e-4);
    ASSERT_TRUE(fg.steady.length);
    EXPECT_NEAR(fg.steady.length->mean, 0.3, 1e-9);
    const auto u = rec.mean_axis_u(fg.steady.first_block, rec.blocks());
    EXPECT_NEAR(u[5], rec.axis_r()[5] - 0.8, 1e-12);
    ASSERT_TRUE(fg.shedding.periodic) << fg.shedding.why;
    EXPECT_NEAR(fg.shedding.st, 1.0 / 6, 1e-5);
    ASSERT_TRUE(fg.shedding.onset_t);
    EXPECT_LT(*fg.shedding.onset_t, 5);
    EXPECT_GE(fg.shedding.t_from, fg.steady.t_from);
    EXPECT_EQ(rec.trace().steps(), std::size_t(n));
    EXPECT_LE(rec.trace().cd().raw.size(), ForceTrace::kMaxPoints);
}

// Re changed in the middle of block 60 (step 3025, t = 30.25): the shedding of the new flow is
// measured alone, from block 61 on, and the steady means and the settling test read none of
// the steps before it; the chart keeps them.
TEST(RunRecord, ChangeOfReRestartsTheFiguresStretch) {
    Params prm;
    prm.nx              = 21; // few rays keep the run quick
    auto s              = testing::grid_state(prm);
    const std::size_t B = RunRecord::kBlock;
    RunRecord rec(*s);
    s->nt = 0;
    record_steps(rec, *s, 3025, [](double t) {
        return StepFlow{1.5, 0.3 * std::sin(2 * kPi * t / 6), 1.0}; // St 1/6
    });
    rec.change_re(s->t, 150);
    ASSERT_EQ(rec.re_changes().size(), 1u);
    EXPECT_EQ(rec.re_changes()[0].t, 30.25);
    EXPECT_EQ(rec.re_changes()[0].re, 150);
    EXPECT_EQ(rec.since_block(), 61u);
    EXPECT_EQ(rec.stretch_block(), 61u);
    const auto shedding_fast = [](double t) {
        return StepFlow{1.2, 0.5 * std::sin(2 * kPi * t / 5), 2.0}; // St 0.2
    };
    record_steps(rec, *s, 25, shedding_fast); // to the end of block 60
    EXPECT_EQ(rec.stretch_steps(), 0u);       // no step of the new stretch yet
    record_steps(rec, *s, 1, shedding_fast);
    EXPECT_EQ(rec.stretch_steps(), 1u);
    record_steps(rec, *s, 7000 - 3051, shedding_fast);

    const Figures fg = figures(rec);
    EXPECT_EQ(fg.steps, 7000u); // the run is the whole run
    ASSERT_TRUE(fg.shedding.periodic) << fg.shedding.why;
    EXPECT_NEAR(fg.shedding.st, 0.2, 1e-5);
    ASSERT_TRUE(fg.shedding.onset_t);
    EXPECT_GE(*fg.shedding.onset_t, 30.5);
    EXPECT_GE(fg.shedding.t_from, 30.5);
    EXPECT_NEAR(fg.shedding.cd_mean, 1.2, 1e-9);
    // The steady window is the last half since the change: steps 5026..7000, blocks 101..139.
    EXPECT_EQ(fg.steady.first_block, 101u);
    EXPECT_EQ(fg.steady.t_from, rec.t()[101 * B]);
    EXPECT_NEAR(fg.steady.cd.mean, 1.2, 1e-9);
    ASSERT_TRUE(fg.steady.length);
    EXPECT_NEAR(fg.steady.length->mean, 2.0, 1e-9);
    // The chart's history is the whole run.
    EXPECT_EQ(rec.t().front(), 0.01);
    EXPECT_EQ(rec.trace().steps(), 7000u);
}

// A flow that does not change at all is settled only once two windows of ten time units have
// passed since the last change of Re.
TEST(Settled, NotAcrossAChangeOfRe) {
    const auto calm = [](double) { return StepFlow{1.65, 0, 2.1}; };
    auto s          = testing::grid_state();
    RunRecord rec   = recorded_run(*s, 3000, calm);
    EXPECT_TRUE(settled(rec));
    rec.change_re(s->t, 120);
    EXPECT_FALSE(settled(rec));
    record_steps(rec, *s, 1999, calm);
    EXPECT_FALSE(settled(rec));
    record_steps(rec, *s, 1, calm);
    EXPECT_TRUE(settled(rec));
}

TEST(SteadyFigures, MeansAndRangesOverTheLastHalf) {
    auto s = testing::grid_state();
    // Drag settling as 1.5 + 0.2·e^(−t), a bubble growing towards 2.2, under the wiggle.
    const auto rec         = recorded_run(*s, 4000, [](double t) {
        const double w = 0.03 * std::sin(2 * kPi * t / 0.1);
        return StepFlow{1.5 + 0.2 * std::exp(-t) + w, w, 2.2 - std::exp(-t)};
    });
    const SteadyFigures sf = steady_figures(rec);
    EXPECT_NEAR(sf.t_from, 20.01, 1e-9);
    EXPECT_NEAR(sf.t_to, 40.0, 1e-9);
    EXPECT_NEAR(sf.cd.mean, 1.5, 1e-4);
    EXPECT_LT(sf.cd.max - sf.cd.min, 1e-3); // the wiggle smoothed away
    EXPECT_NEAR(sf.cl.mean, 0, 1e-4);
    ASSERT_TRUE(sf.length);
    EXPECT_NEAR(sf.length->mean, 2.2, 1e-6);
    EXPECT_NEAR(sf.cd_pressure, sf.cd.mean,
                1e-12); // no friction: the fluid does not move at the wall
    EXPECT_FALSE(sf.separation_upper);
}

TEST(Settled, OnlyWhenTheWindowedMeansStopChanging) {
    struct Case {
        const char* name;
        std::function<StepFlow(double)> at;
        bool settled;
    };
    const auto wiggle  = [](double t) { return 0.03 * std::sin(2 * kPi * t / 0.1); };
    const Case cases[] = {
        {"steady under the wiggle",
         [&](double t) {
             return StepFlow{1.65 + wiggle(t), wiggle(t), 2.1};
         },
         true},
        {"drag still falling",
         [&](double t) {
             return StepFlow{1.65 + 0.5 * std::exp(-t / 10) + wiggle(t), 0, 2.1};
         },
         false},
        {"bubble still growing",
         [&](double t) {
             return StepFlow{1.65, 0, 2.1 - 0.3 * std::exp(-t / 10)};
         },
         false},
        {"shedding",
         [&](double t) {
             return StepFlow{1.35, 0.32 * std::sin(2 * kPi * t / 6.5), 1.4};
         },
         false},
    };
    auto s = testing::grid_state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settled(recorded_run(*s, 3000, c.at)), c.settled);
    }
    // Too short to compare two windows of ten time units.
    EXPECT_FALSE(settled(recorded_run(*s, 1999, [](double) { return StepFlow{1.65, 0, 2.1}; })));
}

// A flow that hardly changes: drag within 1 %, lift within a span of 0.02, the bubble within
// 2 %, and no shedding begun.
TEST(NearlySteady, OnlyAFlowThatHardlyChanges) {
    SteadyFigures calm;
    calm.judged = true;
    calm.cd     = {2.023, 2.019, 2.028};
    calm.cl     = {0, -0.004, 0.004};
    calm.length = Range{0.93, 0.929, 0.931};
    Shedding none;
    EXPECT_TRUE(nearly_steady(calm, none));

    SteadyFigures drag = calm;
    drag.cd            = {2.0, 1.98, 2.03};
    EXPECT_FALSE(nearly_steady(drag, none));
    SteadyFigures lift = calm;
    lift.cl            = {0, -0.011, 0.011};
    EXPECT_FALSE(nearly_steady(lift, none));
    SteadyFigures bubble = calm;
    bubble.length        = Range{4.3, 4.2, 4.46};
    EXPECT_FALSE(nearly_steady(bubble, none));
    Shedding onset;
    onset.onset_t = 81;
    EXPECT_FALSE(nearly_steady(calm, onset));
    SteadyFigures attached = calm;
    attached.length        = std::nullopt; // the bubble beyond the grid is no change of its own
    EXPECT_TRUE(nearly_steady(attached, none));
    SteadyFigures unjudged = calm;
    unjudged.judged        = false; // too few smoothed steps to tell
    EXPECT_FALSE(nearly_steady(unjudged, none));
}

// Every range holds its own mean, and a run too short for its window to be judged gives no
// steady figure, however calm it looks. The default run's first steps, where the impulsive start
// sets the drag far above what follows, are the runs of 40 to 250 steps; a flow that never
// changes shows that a long enough window is still judged.
TEST(SteadyFigures, NoSteadyFigureFromARunTooShortToJudge) {
    const auto holds_mean = [](const Range& r, const char* what) {
        EXPECT_LE(r.min, r.mean) << what;
        EXPECT_LE(r.mean, r.max) << what;
    };
    const auto expect_figures = [&](const RunRecord& rec, bool judged) {
        const Figures fg = figures(rec);
        holds_mean(fg.steady.cd, "Cd");
        holds_mean(fg.steady.cl, "Cl");
        if (fg.steady.length)
            holds_mean(*fg.steady.length, "L/D");
        EXPECT_EQ(fg.steady.judged, judged);
        if (!judged) {
            EXPECT_FALSE(fg.nearly_steady);
            const std::string line = summary_line(fg, false);
            EXPECT_EQ(line.find("steady"), std::string::npos) << line;
        }
        return fg;
    };

    // The real start, recorded step by step: the record of its first n steps is that of a run of
    // n steps. None is judged before its window holds a block of smoothed steps (170).
    constexpr int kStepCounts[] = {1, 20, 40, 41, 42, 43, 60, 90, 100, 101, 120, 150, 169};
    auto s                      = testing::grid_state();
    RunRecord start(*s);
    int done = 0;
    for (const int n : kStepCounts) {
        SCOPED_TRACE(::testing::Message() << n << " steps of the default run");
        for (; done < n; ++done) {
            ASSERT_EQ(advance(*s).verdict, Verdict::running);
            start.record(*s);
        }
        expect_figures(start, false);
    }

    // A flow that never changes is judged once its window is long enough.
    struct Calm {
        int steps;
        bool judged;
    };
    constexpr Calm kCalm[] = {{41, false},  {42, false}, {100, false},
                              {169, false}, {170, true}, {400, true}};
    for (const auto& c : kCalm) {
        SCOPED_TRACE(::testing::Message() << c.steps << " steps of a calm flow");
        auto calm        = testing::grid_state();
        const auto rec   = recorded_run(*calm, c.steps, [](double) { return StepFlow{1.5, 0, 1}; });
        const Figures fg = expect_figures(rec, c.judged);
        EXPECT_EQ(fg.nearly_steady, c.judged);
    }
}

} // namespace
} // namespace viruraz
