// The steps of a run and those who watch them. What a run writes or shows is an observer of
// its steps (the history file, the progress display, the measurements, the pictures, the VTK
// files, the saved field, the window's figures panel); a new output plugs in as one more. The
// step loop is here once: a front end that paces the steps itself (the window's tick) takes
// them one at a time from a Stepper, one that does not calls run_steps.
#pragma once

#include "solver/solver.hpp"
#include "state/archive.hpp"
#include "state/state.hpp"

#include <chrono>
#include <csignal>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace viruraz {
// A step's report in a checkpoint.
template <class A> void archive(A& a, StepReport& r) { a(r.verdict, r.err, r.itp, r.itv); }
} // namespace viruraz

namespace viruraz::run {

// One computed step as the observers see it (the state holds the field after it, and its t).
struct StepRecord {
    long long step = 0;    // 1.. within this run, counted or not
    bool counted   = true; // nt and t advanced (a step past the window's limit is not counted)
    StepReport report;     // verdict, err, sweeps
};

// How the steps ended.
struct RunOutcome {
    long long steps_done = 0;
    std::optional<StepReport> last; // nothing when no step was computed
    bool overflow       = false;    // the last step had the overflow verdict
    int signal          = 0;        // the signal that ended the run early, or 0
    bool stopped        = false;    // an observer ended the run early
    double wall_seconds = 0;        // wall time of the steps
    // Steps whose pressure (momentum) solve stopped at its cap of sweeps, s.itpmax (s.itvmax),
    // and the last such step, with its time.
    long long pressure_caps = 0, momentum_caps = 0;
    long long last_cap_step = 0;
    double last_cap_t       = 0;

    // The run ended as it should: its last field is worth keeping.
    bool complete() const { return !overflow && signal == 0; }
};

enum class StepAction { go_on, stop };

// Watches a run. Every hook has a default but on_step.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Before the first step, with the number of steps asked for.
    virtual void on_start(const State&, long long /*steps*/) {}
    // After every computed step; StepAction::stop ends the run after this step.
    virtual StepAction on_step(const State& s, const StepRecord& r) = 0;
    // At the end of the run (also after an overflow or a signal): write or drop what was
    // gathered. Returns what could not be written, if anything.
    virtual std::optional<std::string> on_end(const State&, const RunOutcome&) {
        return std::nullopt;
    }
    // Checkpoints: what the observer has gathered so far, written after a step.
    virtual void save(ArchiveWriter&) {}
    // Instead of on_start when a run goes on from a checkpoint: takes back what save wrote.
    virtual void restore(const State& s, long long steps, ArchiveReader&) { on_start(s, steps); }
};

// Set from a signal handler to the signal's number: the run ends after the step in progress.
using SignalFlag = volatile std::sig_atomic_t;

// The steps of one run on s, each told to every observer in turn, with the tally of the
// outcome. The observers are told in the order given; none is owned.
class Stepper {
public:
    Stepper(State& s, std::vector<RunObserver*> observers);

    // Tells every observer that the run begins, with the number of steps planned, and starts
    // the clock of the outcome's wall time.
    void start(long long planned);
    // One step: counted (nt += 1, t += dt) or, past a step limit, computed without counting.
    StepRecord step(bool counted = true);
    // An observer asked to end the run after the last step.
    bool stop_asked() const { return stop_asked_; }
    RunOutcome& outcome() { return outcome_; }
    const RunOutcome& outcome() const { return outcome_; }
    // Runs every observer's end-of-run hook in order; returns what could not be written.
    std::vector<std::string> finish();
    // Steps until `steps` in all are made, or the overflow verdict, an observer's request or
    // a signal (*signal non-zero) ends the run after the step in progress.
    void run(long long steps, const SignalFlag* signal);

    // Checkpoints: the outcome so far and every observer's save, in order; and instead of
    // start, a run going on from what save wrote (the same observers in the same order).
    void save(ArchiveWriter& out);
    void resume(long long planned, ArchiveReader& in);

private:
    using Clock = std::chrono::steady_clock;
    State& s_;
    std::vector<RunObserver*> observers_;
    RunOutcome outcome_;
    Clock::time_point start_ = Clock::now();
    bool stop_asked_         = false;
};

// Advances s by up to `steps` steps, telling every observer of each one in turn. Ends early on
// the overflow verdict, when an observer asks, or when *signal becomes non-zero.
RunOutcome run_steps(State& s, long long steps, std::span<RunObserver* const> observers,
                     const SignalFlag* signal);

// Runs every observer's end-of-run hook in order; returns what could not be written.
std::vector<std::string> end_run(const State& s, const RunOutcome& outcome,
                                 std::span<RunObserver* const> observers);

} // namespace viruraz::run
