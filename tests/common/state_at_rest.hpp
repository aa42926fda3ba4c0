// A state of nx × ny nodes at rest after the set-up, with no grid: enough for a field to be
// written, read or compared.
#pragma once

#include "state/state.hpp"

#include <memory>

namespace viruraz::testing {

inline std::unique_ptr<State> state_at_rest(int nx, int ny) {
    auto s = std::make_unique<State>();
    Params prm;
    prm.nx = nx;
    prm.ny = ny;
    setup(*s, prm);
    return s;
}

} // namespace viruraz::testing
