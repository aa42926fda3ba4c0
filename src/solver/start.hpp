// A run ready for its first step: the state set up from the parameters (counts, flow at rest,
// clock at zero, solver constants), the O-grid and the metrics of its mapping.
#pragma once

#include "state/state.hpp"

#include <memory>

namespace viruraz {

// setup, grid and vtrans, in that order, on a new zeroed record. The parameters must be valid
// (invalid_params says why not).
std::unique_ptr<State> start_run(const Params& prm);

} // namespace viruraz
