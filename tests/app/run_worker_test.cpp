// The window's worker thread on its own, without a window: the frames it hands over and the
// steps they stand for, the step limit, holding at a step boundary, one step at a time, and Re
// and the step limit changed between two steps. Every state is checked bit for bit against the
// same steps computed here in order.
#include "app/run_worker.hpp"
#include "common/default_state.hpp"
#include "common/same_flow.hpp"
#include "solver/solver.hpp"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace viruraz::testing {
namespace {

using namespace std::chrono_literals;

// Waits until `done` holds, for at most a minute (a sanitized build on a busy machine is slow).
bool wait_for(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The next frame the worker hands over, its flow copied into `to`.
std::optional<FrameInfo> next_frame(RunWorker& worker, State& to) {
    std::optional<FrameInfo> f;
    wait_for([&] { return (f = worker.take_frame(to)).has_value(); });
    return f;
}

// Every step the worker computes, with the viscosity it was computed with.
struct StepLog : run::RunObserver {
    struct Entry {
        int nt;
        double rei;
    };
    std::vector<Entry> steps;
    run::StepAction on_step(const State& s, const run::StepRecord&) override {
        steps.push_back({s.nt, s.rei});
        return run::StepAction::go_on;
    }
};

// What a frame shows of a run: u, v and p over the rings in use, and the clock.
void expect_frame_of(const State& frame, const State& s) {
    EXPECT_EQ(frame.nt, s.nt);
    EXPECT_EQ(frame.t, s.t);
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j)
            ASSERT_TRUE(frame.u(i, j) == s.u(i, j) && frame.v(i, j) == s.v(i, j)
                        && frame.p(i, j) == s.p(i, j))
                << "node " << i << ", " << j;
}

// The run of a worker: its state, its steps, what it hands over, and the same run computed in
// order beside it.
class RunWorkerTest : public ::testing::Test {
protected:
    std::unique_ptr<State> s     = make_state();
    std::unique_ptr<State> shown = make_state(); // the window's copy, drawn from
    std::unique_ptr<State> ref   = make_state(); // the same steps, computed here
    StepLog log;
    run::Stepper stepper{*s, {&log}};
    std::vector<std::pair<int, Steering>> steered; // nt at each change, and the change
    RunWorker worker{*s, stepper, [this](const State& at, const Steering& c) {
                         steered.emplace_back(at.nt, c);
                     }};

    // Advances the reference to step nt.
    void ref_to(int nt) {
        while (ref->nt < nt)
            advance(*ref);
    }
};

// With a pace of N steps the worker hands over every N-th step and waits for each frame to be
// taken; the run ends when the step count passes the limit (steps 1..nstep + 1).
TEST_F(RunWorkerTest, HandsOverEveryNthStepUpToTheStepLimit) {
    struct Case {
        int pace;
        std::vector<long long> frames; // steps in each frame
    };
    // At a pace of 1 the step that passes the limit has its frame, and the run's end one of
    // its own without a step.
    const Case cases[] = {{1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}}, {3, {3, 3, 3, 1}}, {7, {7, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pace);
        auto run = make_state();
        ref      = make_state();
        run::Stepper steps(*run, {});
        RunWorker w(*run, steps, nullptr);
        run->nstep = 9;
        w.set_pace(c.pace);
        w.go();
        std::vector<long long> frames;
        for (;;) {
            const auto f = next_frame(w, *shown);
            ASSERT_TRUE(f);
            frames.push_back(f->steps);
            ref_to(shown->nt);
            expect_frame_of(*shown, *ref);
            if (f->end != RunEnd::going) {
                EXPECT_EQ(f->end, RunEnd::limit);
                break;
            }
        }
        EXPECT_EQ(frames, c.frames);
        ASSERT_TRUE(wait_for([&] { return !w.running(); }));
        EXPECT_EQ(run->nt, 10);
        ref_to(10);
        expect_same_flow(*run, *ref);
        // At the limit a run computes nothing more.
        w.go();
        const auto f = next_frame(w, *shown);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->steps, 0);
        EXPECT_EQ(f->end, RunEnd::limit);
        EXPECT_EQ(run->nt, 10);
    }
}

// At auto the worker does not wait for frames to be taken: a frame not taken is overtaken by
// the next, which stands for its steps too, so the frames account for every step.
TEST_F(RunWorkerTest, AutoHandsOverFramesOfManySteps) {
    s->nstep = 1000000;
    worker.set_pace(0);
    worker.go();
    long long steps = 0, frames = 0;
    while (steps < 300) {
        const auto f = next_frame(worker, *shown);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->end, RunEnd::going);
        steps += f->steps;
        ++frames;
    }
    worker.hold();
    EXPECT_FALSE(worker.running());
    const auto last = worker.take_frame(*shown);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->end, RunEnd::held);
    steps += last->steps;
    ++frames;
    EXPECT_EQ(steps, s->nt);
    EXPECT_EQ(log.steps.size(), std::size_t(s->nt));
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Optimised, a step is far shorter than a frame: many of them make each frame. Unoptimised
    // and sanitized on a busy machine a step may outlast a frame; the accounting above holds
    // whatever the speed.
    EXPECT_GT(steps, 2 * frames) << "a frame is meant to hold the steps of 1/30 s";
#endif
    ref_to(s->nt);
    expect_same_flow(*s, *ref);
    expect_frame_of(*shown, *s);
}

// Held, the run stops between two steps: the state is that of a whole number of steps, and the
// last frame shows it. A worker ended while it runs holds the run first.
TEST_F(RunWorkerTest, HoldStopsAtAStepBoundary) {
    s->nstep = 1000000;
    worker.set_pace(0);
    worker.go();
    ASSERT_TRUE(next_frame(worker, *shown));
    worker.hold();
    ASSERT_GT(s->nt, 0);
    EXPECT_EQ(log.steps.size(), std::size_t(s->nt));
    ref_to(s->nt);
    expect_same_flow(*s, *ref);
    const auto f = worker.take_frame(*shown);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->end, RunEnd::held);
    expect_frame_of(*shown, *s);
    worker.hold(); // held already: nothing happens
    EXPECT_FALSE(worker.take_frame(*shown));

    auto run   = make_state();
    run->nstep = 1000000;
    run::Stepper steps(*run, {});
    {
        RunWorker w(*run, steps, nullptr);
        w.go();
        ASSERT_TRUE(next_frame(w, *shown));
    } // ended while it runs
    EXPECT_GT(run->nt, 0);
    ref = make_state();
    ref_to(run->nt);
    expect_same_flow(*run, *ref);
}

TEST_F(RunWorkerTest, OneStepThenHeld) {
    s->nstep = 100;
    for (int k = 1; k <= 2; ++k) {
        worker.step_once();
        const auto f = next_frame(worker, *shown);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->steps, 1);
        EXPECT_EQ(f->end, RunEnd::held);
        ASSERT_TRUE(wait_for([&] { return !worker.running(); }));
        EXPECT_EQ(s->nt, k);
    }
    ref_to(2);
    expect_same_flow(*s, *ref);
    expect_frame_of(*shown, *s);
}

// A change of Re held back while a step is computed: the steps before it are computed with the
// old viscosity, every one after it with the new, and the change is told once, between them.
TEST_F(RunWorkerTest, ReChangesBetweenTwoSteps) {
    s->nstep = 1000000;
    worker.set_pace(1); // the worker waits for each frame: the run goes at the test's pace
    worker.go();
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(next_frame(worker, *shown));
    worker.steer({150.0, std::nullopt});
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(next_frame(worker, *shown));
    worker.hold();
    ASSERT_EQ(steered.size(), 1u);
    const int changed_after = steered[0].first;
    EXPECT_EQ(steered[0].second.re, 150.0);
    EXPECT_GE(changed_after, 5);
    EXPECT_LT(changed_after, s->nt);
    for (const StepLog::Entry& e : log.steps)
        EXPECT_EQ(e.rei, e.nt <= changed_after ? 1.0 / 100 : 1.0 / 150) << "step " << e.nt;
    EXPECT_EQ(s->re, 150);

    // The same steps in order, the viscosity changed between the same two.
    ref_to(changed_after);
    ref->re  = 150;
    ref->rei = 1 / ref->re;
    ref_to(s->nt);
    expect_same_flow(*s, *ref);

    // Held, a change is applied at once, and the next step has it.
    worker.steer({40.0, std::nullopt});
    ASSERT_EQ(steered.size(), 2u);
    EXPECT_EQ(steered[1].first, s->nt);
    EXPECT_EQ(s->rei, 1.0 / 40);
    worker.step_once();
    ASSERT_TRUE(wait_for([&] { return !worker.running(); }));
    ref->re  = 40;
    ref->rei = 1 / ref->re;
    advance(*ref);
    expect_same_flow(*s, *ref);
}

// The step limit raised while the run goes, and again once it has stopped there.
TEST_F(RunWorkerTest, StepLimitRaisedWithoutRestarting) {
    s->nstep = 3;
    worker.set_pace(1);
    worker.go();
    ASSERT_TRUE(next_frame(worker, *shown)); // step 1; the worker waits with step 2
    worker.steer({std::nullopt, 6});
    std::optional<FrameInfo> f;
    do {
        f = next_frame(worker, *shown);
        ASSERT_TRUE(f);
    } while (f->end == RunEnd::going);
    EXPECT_EQ(f->end, RunEnd::limit);
    EXPECT_EQ(s->nt, 7);
    EXPECT_EQ(s->nstep, 6);
    worker.steer({std::nullopt, 8}); // held: at once
    EXPECT_EQ(s->nstep, 8);
    worker.go();
    do {
        f = next_frame(worker, *shown);
        ASSERT_TRUE(f);
    } while (f->end == RunEnd::going);
    EXPECT_EQ(f->end, RunEnd::limit);
    EXPECT_EQ(s->nt, 9);
    EXPECT_EQ(shown->nstep, 8);
}

TEST_F(RunWorkerTest, OverflowEndsTheRun) {
    s->nstep = 100;
    advance(*s);
    s->u(20, 30) = 1e6; // a blown-up node: the step's RMS change exceeds 10
    worker.go();
    const auto f = next_frame(worker, *shown);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->end, RunEnd::overflow);
    EXPECT_EQ(f->steps, 1);
    ASSERT_TRUE(f->last);
    EXPECT_EQ(f->last->verdict, Verdict::overflow);
    ASSERT_TRUE(wait_for([&] { return !worker.running(); }));
    EXPECT_EQ(s->nt, 2);
}

} // namespace
} // namespace viruraz::testing
