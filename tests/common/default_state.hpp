// A state set up as the window sets it up at start: default parameters, grid and metrics.
#pragma once

#include "solver/start.hpp"

#include <memory>

namespace viruraz::testing {

inline std::unique_ptr<State> make_state(const Params& prm = {}) { return start_run(prm); }

} // namespace viruraz::testing
