// The step loop: every observer told of every step in order, the tally of the outcome, and the
// three ways a run ends early (overflow, an observer's request, a signal).
#include "common/default_state.hpp"
#include "run/steps.hpp"
#include "solver/solver.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace viruraz::run {
namespace {

using testing::make_state;

// Writes what it is told into a shared log; asks to stop after step stop_at (0: never).
class Logger : public RunObserver {
public:
    Logger(std::string name, std::vector<std::string>& log, long long stop_at = 0)
        : name_(std::move(name)), log_(log), stop_at_(stop_at) {}
    void on_start(const State&, long long steps) override {
        log_.push_back(name_ + " start " + std::to_string(steps));
    }
    StepAction on_step(const State& s, const StepRecord& r) override {
        log_.push_back(name_ + " step " + std::to_string(r.step) + (r.counted ? " nt " : " - nt ")
                       + std::to_string(s.nt));
        return r.step == stop_at_ ? StepAction::stop : StepAction::go_on;
    }
    std::optional<std::string> on_end(const State&, const RunOutcome& o) override {
        log_.push_back(name_ + " end " + std::to_string(o.steps_done));
        return std::nullopt;
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    long long stop_at_;
};

TEST(Stepper, TellsEveryObserverOfEveryStepInOrder) {
    auto s = make_state();
    std::vector<std::string> log;
    Logger a("a", log), b("b", log);
    Stepper stepper(*s, {&a, &b});
    stepper.start(2);
    stepper.step();
    stepper.step(false); // past a step limit: computed, not counted
    EXPECT_EQ(stepper.finish(), std::vector<std::string>{});
    EXPECT_EQ(log, (std::vector<std::string>{"a start 2", "b start 2", "a step 1 nt 1",
                                             "b step 1 nt 1", "a step 2 - nt 1", "b step 2 - nt 1",
                                             "a end 2", "b end 2"}));
    EXPECT_EQ(stepper.outcome().steps_done, 2);
}

TEST(Stepper, GivesTheSolversVerdictsAndCountsTheSweepCaps) {
    // The first step from rest takes one sweep of each solve; the next ones reach a cap of one.
    auto s = make_state(), twin = make_state();
    s->itpmax    = 1;
    twin->itpmax = 1;
    Stepper stepper(*s, {});
    stepper.start(3);
    for (int k = 1; k <= 3; ++k) {
        const StepRecord r    = stepper.step();
        const StepReport want = advance(*twin);
        EXPECT_EQ(r.step, k);
        EXPECT_EQ(r.report.err, want.err);
        EXPECT_EQ(r.report.itp, want.itp);
    }
    const RunOutcome& o = stepper.outcome();
    EXPECT_EQ(o.pressure_caps, 3); // one sweep is the cap
    EXPECT_EQ(o.momentum_caps, 0);
    EXPECT_EQ(o.last_cap_step, 3);
    EXPECT_EQ(o.last_cap_t, s->t);
}

struct EndCase {
    const char* name;
    long long stop_at;    // an observer asks to stop after this step (0: never)
    int signal_at;        // the signal flag is raised during this step (0: never)
    double dt;            // 10 on an 11 × 11 grid overflows within a few steps
    long long want_steps; // 0: up to the overflow
    bool stopped, overflow;
    int signal;
};
constexpr EndCase kEnds[] = {
    {"all steps", 0, 0, 0.01, 50, false, false, 0},
    {"observer asks", 3, 0, 0.01, 3, true, false, 0},
    {"signal", 0, 4, 0.01, 4, false, false, 15},
    {"overflow", 0, 0, 10, 0, false, true, 0},
};

// Raises the signal flag when it sees step `at`, as a handler would during that step.
class RaiseAt : public RunObserver {
public:
    RaiseAt(SignalFlag& flag, long long at) : flag_(flag), at_(at) {}
    StepAction on_step(const State&, const StepRecord& r) override {
        if (r.step == at_)
            flag_ = 15;
        return StepAction::go_on;
    }

private:
    SignalFlag& flag_;
    long long at_;
};

TEST(RunSteps, EndsAfterTheStepThatEndsIt) {
    for (const EndCase& c : kEnds) {
        SCOPED_TRACE(c.name);
        Params prm;
        prm.nx = prm.ny = 11;
        prm.dt          = c.dt;
        auto s          = make_state(prm);
        std::vector<std::string> log;
        Logger logger("o", log, c.stop_at);
        SignalFlag flag = 0;
        RaiseAt raise(flag, c.signal_at);
        RunObserver* const observers[] = {&logger, &raise};
        const RunOutcome o             = run_steps(*s, 50, observers, &flag);
        EXPECT_EQ(o.stopped, c.stopped);
        EXPECT_EQ(o.overflow, c.overflow);
        EXPECT_EQ(o.signal, c.signal);
        EXPECT_EQ(o.complete(), !c.overflow && c.signal == 0);
        if (c.want_steps > 0) {
            EXPECT_EQ(o.steps_done, c.want_steps);
        } else {
            EXPECT_EQ(o.last->verdict, Verdict::overflow);
        }
        EXPECT_EQ(s->nt, o.steps_done);
        EXPECT_EQ(log.size(), std::size_t(o.steps_done) + 1); // start and the steps; no end yet
    }
}

} // namespace
} // namespace viruraz::run
