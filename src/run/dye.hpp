// The dye of a run whose pictures or film show it: the tracer particles carried after every
// step, whatever the pictures' cadence, so that every picture sees the same dye; kept in the
// run's checkpoints, so that a resumed run carries on with the very same particles. A run that
// draws no dye has none of this.
#pragma once

#include "analysis/tracers.hpp"
#include "run/steps.hpp"

namespace viruraz::run {

class Dye : public RunObserver {
public:
    explicit Dye(const State& s) : tracers_(s) {}

    const Tracers& tracers() const { return tracers_; }

    StepAction on_step(const State& s, const StepRecord&) override {
        tracers_.advance(s);
        return StepAction::go_on;
    }
    void save(ArchiveWriter& out) override { out(tracers_); }
    void restore(const State&, long long, ArchiveReader& in) override { in(tracers_); }

private:
    Tracers tracers_;
};

} // namespace viruraz::run
