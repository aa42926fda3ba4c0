// The step loop of every run: one step, its tally, its observers.
#include "run/steps.hpp"

#include <utility>

namespace viruraz::run {

Stepper::Stepper(State& s, std::vector<RunObserver*> observers)
    : s_(s), observers_(std::move(observers)) {}

void Stepper::start(long long planned) {
    start_ = Clock::now();
    for (RunObserver* o : observers_)
        o->on_start(s_, planned);
}

StepRecord Stepper::step(bool counted) {
    const long long k = outcome_.steps_done + 1;
    const StepRecord r{k, counted, counted ? advance(s_) : compute_step(s_)};
    outcome_.steps_done     = k;
    outcome_.last           = r.report;
    const bool pressure_cap = r.report.itp >= s_.itpmax, momentum_cap = r.report.itv >= s_.itvmax;
    outcome_.pressure_caps += pressure_cap ? 1 : 0;
    outcome_.momentum_caps += momentum_cap ? 1 : 0;
    if (pressure_cap || momentum_cap) {
        outcome_.last_cap_step = k;
        outcome_.last_cap_t    = s_.t;
    }
    bool stop = false;
    for (RunObserver* o : observers_)
        stop = (o->on_step(s_, r) == StepAction::stop) || stop;
    stop_asked_           = stop;
    outcome_.wall_seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    return r;
}

std::vector<std::string> Stepper::finish() { return end_run(s_, outcome_, observers_); }

void Stepper::run(long long steps, const SignalFlag* signal) {
    while (outcome_.steps_done < steps) {
        const StepRecord r = step();
        if (r.report.verdict == Verdict::overflow) {
            outcome_.overflow = true;
            break;
        }
        if (signal != nullptr && *signal != 0) {
            outcome_.signal = *signal;
            break;
        }
        if (stop_asked_) {
            outcome_.stopped = true;
            break;
        }
    }
}

void Stepper::save(ArchiveWriter& out) {
    RunOutcome& o = outcome_;
    out(o.steps_done, o.pressure_caps, o.momentum_caps, o.last_cap_step, o.last_cap_t,
        o.wall_seconds, o.last, std::uint64_t(observers_.size()));
    for (RunObserver* obs : observers_) {
        ArchiveWriter part;
        obs->save(part);
        out(part.bytes());
    }
}

void Stepper::resume(long long planned, ArchiveReader& in) {
    RunOutcome& o             = outcome_;
    std::uint64_t n_observers = 0;
    in(o.steps_done, o.pressure_caps, o.momentum_caps, o.last_cap_step, o.last_cap_t,
       o.wall_seconds, o.last, n_observers);
    if (o.last && !(o.last->verdict == Verdict::running || o.last->verdict == Verdict::converged))
        throw ArchiveError("it holds a step that is neither running nor converged");
    if (n_observers != observers_.size())
        throw ArchiveError("it was written by a run with other outputs");
    // The wall time goes on from the time of the steps before.
    start_ = Clock::now()
             - std::chrono::duration_cast<Clock::duration>(
                 std::chrono::duration<double>(o.wall_seconds));
    for (RunObserver* obs : observers_) {
        std::string part;
        in(part);
        ArchiveReader r(part);
        obs->restore(s_, planned, r);
        if (r.left() != 0)
            throw ArchiveError("an output's part holds more than that output reads");
    }
}

RunOutcome run_steps(State& s, long long steps, std::span<RunObserver* const> observers,
                     const SignalFlag* signal) {
    Stepper stepper(s, {observers.begin(), observers.end()});
    stepper.start(steps);
    stepper.run(steps, signal);
    return stepper.outcome();
}

std::vector<std::string> end_run(const State& s, const RunOutcome& outcome,
                                 std::span<RunObserver* const> observers) {
    std::vector<std::string> errors;
    for (RunObserver* o : observers)
        if (auto error = o->on_end(s, outcome))
            errors.push_back(std::move(*error));
    return errors;
}

} // namespace viruraz::run
