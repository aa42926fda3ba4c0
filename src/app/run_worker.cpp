// The window's run on a thread of its own: the steps, the frames handed over, and the changes
// applied between two steps.
#include "app/run_worker.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace viruraz {

namespace {

// Rings I0..last of a node array, with every node of each ring: i is the outer index, so they
// are the array's first (last − I0 + 1)·nj entries. Ring `last` begins at at(last, 0) less the
// offset of column 0 in a ring, which is at(last, 0) mod nj.
template <class A> void copy_rings(const A& from, A& to, int last) {
    const std::size_t last_begins = A::at(last, 0) - A::at(last, 0) % std::size_t(A::nj);
    const std::size_t end         = last_begins + std::size_t(A::nj);
    std::copy(from.a.begin(), from.a.begin() + std::ptrdiff_t(end), to.a.begin());
}

} // namespace

void apply_steering(State& s, const Steering& change) {
    if (change.re) {
        s.re  = *change.re;
        s.rei = 1 / s.re; // as init sets it
    }
    if (change.nstep)
        s.nstep = *change.nstep;
}

void copy_picture(const Flow& from, const Constants& from_constants, int ny, Flow& to,
                  Constants& to_constants) {
    copy_rings(from.u, to.u, ny + 1);
    copy_rings(from.v, to.v, ny + 1);
    copy_rings(from.p, to.p, ny + 1);
    to.t         = from.t;
    to.nt        = from.nt;
    to_constants = from_constants;
}

RunWorker::RunWorker(State& s, run::Stepper& stepper, Steered steered)
    : s_(s), stepper_(stepper), steered_(std::move(steered)),
      frame_(std::make_unique<FlowPicture>()) {}

RunWorker::~RunWorker() {
    hold();
    {
        const std::lock_guard lock(m_);
        quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void RunWorker::set_pace(int steps_per_frame) {
    {
        const std::lock_guard lock(m_);
        pace_ = std::max(steps_per_frame, 0);
    }
    cv_.notify_all(); // a frame waiting to be handed over goes at the new pace
}

void RunWorker::go() { start(false); }

void RunWorker::step_once() {
    hold();
    start(true);
}

void RunWorker::start(bool once) {
    {
        const std::lock_guard lock(m_);
        if (running_)
            return;
        running_ = true;
        once_    = once;
        hold_    = false;
        ++run_;
        if (!thread_.joinable())
            thread_ = std::thread([this] { loop(); });
    }
    cv_.notify_all();
}

void RunWorker::hold() {
    std::unique_lock lock(m_);
    if (!running_)
        return;
    hold_ = true;
    cv_.notify_all(); // the worker may wait to hand a frame over
    cv_.wait(lock, [this] { return !running_; });
}

bool RunWorker::running() const {
    const std::lock_guard lock(m_);
    return running_;
}

void RunWorker::steer(const Steering& change) {
    {
        const std::lock_guard lock(m_);
        if (running_) { // the worker applies it before its next step
            if (change.re)
                change_.re = change.re;
            if (change.nstep)
                change_.nstep = change.nstep;
            pending_ = true;
            return;
        }
    }
    // Held: the state is the caller's, and only the caller starts the worker again.
    apply_steering(s_, change);
    if (steered_)
        steered_(s_, change);
}

void RunWorker::set_frame_extra(std::function<void()> publish, std::function<void()> take) {
    const std::lock_guard lock(m_);
    extra_publish_ = std::move(publish);
    extra_take_    = std::move(take);
}

std::optional<FrameInfo> RunWorker::take_frame(State& to) {
    std::optional<FrameInfo> info;
    {
        const std::lock_guard lock(m_);
        if (!frame_new_)
            return std::nullopt;
        copy_picture(*frame_, *frame_, frame_ny_, to, to);
        if (extra_take_)
            extra_take_();
        frame_new_ = false;
        info       = frame_info_;
    }
    cv_.notify_all(); // a worker waiting for its last frame to be taken goes on
    return info;
}

void RunWorker::loop() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return quit_ || running_; });
        if (quit_)
            return;
        const bool once = once_;
        lock.unlock();
        run_frames(once);
        lock.lock();
        running_ = false; // the state is the window's again
        cv_.notify_all();
    }
}

void RunWorker::apply_pending() {
    if (!pending_.load())
        return;
    Steering change;
    {
        const std::lock_guard lock(m_);
        change   = std::exchange(change_, Steering{});
        pending_ = false;
    }
    apply_steering(s_, change);
    if (steered_)
        steered_(s_, change);
}

RunEnd RunWorker::run_frames(bool once) {
    using Clock                = std::chrono::steady_clock;
    const auto budget          = std::chrono::duration<double>(kFrameSeconds);
    Clock::time_point frame_at = Clock::now();
    FrameInfo info;
    RunEnd end = RunEnd::going;
    for (;;) {
        if (hold_.load()) {
            end = RunEnd::held;
            break;
        }
        apply_pending();
        // The step limit: the step that makes nt pass nstep is the run's last, as in the
        // window's tick; the uncounted step that the tick computes past it is not computed.
        if (s_.nt > s_.nstep) {
            end = RunEnd::limit;
            break;
        }
        const run::StepRecord r = stepper_.step(true);
        ++info.steps;
        info.last = r.report;
        if (r.report.verdict == Verdict::overflow) {
            end = RunEnd::overflow;
            break;
        }
        if (once || stepper_.stop_asked()) {
            end = RunEnd::held;
            break;
        }
        const int pace = pace_.load();
        if (pace == 0 ? Clock::now() - frame_at >= budget : info.steps >= pace) {
            publish(info);
            info     = FrameInfo{};
            frame_at = Clock::now();
        }
    }
    apply_pending(); // a change asked for during the last step holds for the next run
    info.end = end;
    publish(info);
    return end;
}

void RunWorker::publish(const FrameInfo& info) {
    std::unique_lock lock(m_);
    // With a pace of N steps every frame of a run is shown: wait until the one before was
    // taken, unless the run is asked to stop (the window may wait for that in hold()).
    if (pace_.load() > 0)
        cv_.wait(lock, [this] {
            return !frame_new_ || frame_run_ != run_ || hold_.load() || pace_.load() == 0;
        });
    copy_picture(s_, s_, s_.ny, *frame_, *frame_);
    if (extra_publish_)
        extra_publish_();
    frame_ny_      = s_.ny;
    frame_run_     = run_;
    FrameInfo next = info;
    if (frame_new_) { // the frame before was not taken: this one stands for its steps too
        next.steps += frame_info_.steps;
        if (!next.last)
            next.last = frame_info_.last;
    }
    frame_info_ = next;
    frame_new_  = true;
}

} // namespace viruraz
