// The set-up of the state before the grid is built: counts, the start at rest, init with the
// solver constants (docs/method.md, "The problem").
#include "state/state.hpp"

namespace viruraz {

void init(Constants& s, double re, double dt, int nstep) {
    s.re     = re;
    s.dt     = dt;
    s.nstep  = nstep;
    s.rei    = 1 / s.re;
    s.itpmax = 150;
    s.epsp   = 0.001;
    s.omgp   = 1.8;
    s.itvmax = 30;
    s.epsv   = 1e-8;
    s.omgv   = 1.0;
}

void setup(State& s, const Params& prm) {
    s.nx  = prm.nx;
    s.ny  = prm.ny;
    s.nx1 = s.nx + 1;
    s.ny1 = s.ny + 1;
    s.nxm = s.nx - 1;
    s.nym = std::int16_t(s.ny - 1);
    // The nodes start at rest; ghost nodes keep the zero they were created with.
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j) {
            s.u(i, j)  = 0;
            s.v(i, j)  = 0;
            s.p(i, j)  = 0;
            s.uo(i, j) = 0;
            s.vo(i, j) = 0;
        }
    s.t  = 0;
    s.nt = 0;
    init(s, prm.re, prm.dt, prm.nstep);
    s.spin = prm.spin;
    s.kick = prm.kick;
}

} // namespace viruraz
