// The set-up of every run, in the window, the batch runner, the tests and the benchmarks.
#include "solver/start.hpp"

#include "grid/grid.hpp"

#include <cassert>

namespace viruraz {

std::unique_ptr<State> start_run(const Params& prm) {
    assert(!invalid_params(prm));
    auto s = std::make_unique<State>();
    setup(*s, prm);
    grid(*s, prm.gr);
    vtrans(*s);
    return s;
}

} // namespace viruraz
