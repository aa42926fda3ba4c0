// A state set up as the window sets it up at start: default parameters, grid and metrics.
#pragma once

#include "grid/grid.hpp"
#include "state/state.hpp"

#include <memory>

namespace viruraz::testing {

inline std::unique_ptr<State> make_state(const Params& prm = {}) {
    auto s = std::make_unique<State>();
    setup(*s, prm);
    grid(*s, prm.gr);
    vtrans(*s);
    return s;
}

} // namespace viruraz::testing
