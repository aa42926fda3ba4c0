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

RunOutcome run_steps(State& s, long long steps, std::span<RunObserver* const> observers,
                     const SignalFlag* signal) {
    Stepper stepper(s, {observers.begin(), observers.end()});
    stepper.start(steps);
    RunOutcome& outcome = stepper.outcome();
    for (long long k = 1; k <= steps; ++k) {
        const StepRecord r = stepper.step();
        if (r.report.verdict == Verdict::overflow) {
            outcome.overflow = true;
            break;
        }
        if (signal != nullptr && *signal != 0) {
            outcome.signal = *signal;
            break;
        }
        if (stepper.stop_asked()) {
            outcome.stopped = true;
            break;
        }
    }
    return outcome;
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
