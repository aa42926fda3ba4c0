// A flow for the benchmarks: the state set up as a run sets it up, without a step limit, and
// advanced from rest by a number of steps.
#pragma once

#include "solver/solver.hpp"
#include "solver/start.hpp"

#include <memory>

namespace viruraz::bench {

inline std::unique_ptr<State> developed(const Params& prm, int steps) {
    auto s = start_run(prm);
    for (int k = 0; k < steps; ++k)
        advance(*s);
    return s;
}

} // namespace viruraz::bench
