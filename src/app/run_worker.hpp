// The window's run on a thread of its own, so that the window never waits for a step: the
// worker takes the steps from the run's Stepper and hands the window a frame now and then, a
// copy of the flow made between two steps, which the window draws while the next steps go on.
// The state has one owner at a time: the worker while it runs, the window while it is held
// (before the first go(), after hold() returns, and once the run has ended by itself). Steering
// (Re, the step limit) is applied between two steps by whoever owns the state then.
#pragma once

#include "run/steps.hpp"
#include "state/state.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace viruraz {

// A change asked for while the run goes, for the steps after it.
struct Steering {
    std::optional<double> re; // the Reynolds number (> 0)
    std::optional<int> nstep; // the step limit
};

// Sets re and rei = 1/re, and the step limit, as the change asks.
void apply_steering(State& s, const Steering& change);

// Why a frame is the last of a run.
enum class RunEnd {
    going,    // the run goes on
    held,     // hold() asked, or the one step of step_once() is done
    limit,    // the step count passed the step limit (nt > nstep): no step is computed past it
    overflow, // the last step had the overflow verdict
};

// What a frame brings beside its flow.
struct FrameInfo {
    long long steps = 0;            // steps computed since the frame taken before
    std::optional<StepReport> last; // the report of the last of them
    RunEnd end = RunEnd::going;     // whether the run stopped with this frame, and why
};

// What a step changes and a picture of the flow reads, beside the grid: u, v and p, the clock,
// Re and the step limit.
struct FlowPicture : Flow, Constants {};

// Copies u and v (rings −1..ny + 1), p (rings 0..ny + 1), t and nt, and the constants.
void copy_picture(const Flow& from, const Constants& from_constants, int ny, Flow& to,
                  Constants& to_constants);

class RunWorker {
public:
    // Auto pace: steps until this much time has passed since the last frame (30 frames a second).
    static constexpr double kFrameSeconds = 1.0 / 30;

    // Called by the owner of the state right after a change was applied, between two steps
    // (on the worker's thread while it runs).
    using Steered = std::function<void(const State&, const Steering&)>;

    // The steps of `stepper` advance s; both outlive the worker. No thread runs before go().
    RunWorker(State& s, run::Stepper& stepper, Steered steered);
    ~RunWorker(); // holds the run at a step boundary and ends the thread
    RunWorker(const RunWorker&)            = delete;
    RunWorker& operator=(const RunWorker&) = delete;

    // Steps per frame: 0 for auto (as many as fit in kFrameSeconds); a count N waits, before
    // handing a frame, until the one before was taken, so every N-th step is shown. Taken up
    // at the next frame.
    void set_pace(int steps_per_frame);
    int pace() const { return pace_.load(); }

    // Runs until held, the step limit or an overflow. The state is the worker's until then.
    void go();
    // Holds the run (at a step boundary, if it runs), then computes one step and holds again.
    void step_once();
    // Asks the run to stop at the next step boundary and waits until it has; the state is the
    // caller's afterwards. At once when the run is held already.
    void hold();
    // The run goes (or is about to): the state is the worker's.
    bool running() const;

    // A change for the next steps: applied at once when the run is held, else between this
    // step and the next.
    void steer(const Steering& change);

    // The newest frame not yet taken, its flow copied into `to` (copy_picture; `to` is a state
    // of the same grid); nothing when there is none.
    std::optional<FrameInfo> take_frame(State& to);
    // What goes with a frame beside its flow (the dye's particles): `publish` runs on the
    // worker's thread as the frame is handed over, `take` on the window's as it is taken, each
    // under the worker's lock, so that the two always belong to the same step.
    void set_frame_extra(std::function<void()> publish, std::function<void()> take);

private:
    void start(bool once);
    void loop();
    RunEnd run_frames(bool once);
    void apply_pending();
    // Hands the frame over; with a pace of N steps, waits first until the last of this run was
    // taken or the run is asked to stop. A frame not taken is overtaken: the new one counts its
    // steps too.
    void publish(const FrameInfo& info);

    State& s_;
    run::Stepper& stepper_;
    Steered steered_;
    std::atomic<int> pace_{0};

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;               // started by the first go() or step_once()
    bool running_ = false;             // the state is the worker's
    bool once_    = false;             // the run asked for is one step
    bool quit_    = false;             // the thread is to end
    long run_     = 0;                 // runs started
    std::atomic<bool> hold_{false};    // stop at the next step boundary
    std::atomic<bool> pending_{false}; // change_ holds a change not yet applied
    Steering change_;
    std::function<void()> extra_publish_, extra_take_; // guarded by m_
    std::unique_ptr<FlowPicture> frame_;               // the frame handed over
    int frame_ny_   = 0;                               // the rings it holds
    long frame_run_ = 0;                               // the run it is of
    FrameInfo frame_info_;
    bool frame_new_ = false; // not taken yet
};

} // namespace viruraz
