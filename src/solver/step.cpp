// One time step of the flow and its verdict, from the RMS change of velocity
//   err = sqrt( Σ (u − uo)² + (v − vo)² over i = 1..ny, j = 1..nx  / ((ny − 3)(nx − 3)) ).
// The order of a step and when a run stops: docs/method.md, "One time step".
#include "solver/solver.hpp"

#include <cmath>
#include <fmt/format.h>

namespace viruraz {

double check(const State& s) {
    double S = 0;
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j) {
            const double du = s.u(i, j) - s.uo(i, j);
            const double dv = s.v(i, j) - s.vo(i, j);
            S               = S + du * du;
            S               = S + dv * dv;
        }
    return std::sqrt(S / ((s.ny - 3) * (s.nx - 3)));
}

Verdict verdict_of(double err) {
    if (err > 10 || std::isnan(err))
        return Verdict::overflow; // a field gone non-finite too
    if (err < 1e-5)
        return Verdict::converged;
    return Verdict::running;
}

const char* verdict_name(Verdict v) {
    switch (v) {
    case Verdict::converged:
        return "converged";
    case Verdict::overflow:
        return "overflow";
    case Verdict::running:
        break;
    }
    return "running";
}

// The momentum solve shifts the time level only at the nodes it relaxes; the wall ring, the
// outer ring and column 1 take their start-of-step velocity here, so that check measures the
// change of the step at every node it sums.
static void keep_start_of_step(State& s) {
    for (int j = 1; j <= s.nx; ++j) {
        s.uo(1, j)    = s.u(1, j);
        s.vo(1, j)    = s.v(1, j);
        s.uo(s.ny, j) = s.u(s.ny, j);
        s.vo(s.ny, j) = s.v(s.ny, j);
    }
    for (int i = 1; i <= s.ny; ++i) {
        s.uo(i, 1) = s.u(i, 1);
        s.vo(i, 1) = s.v(i, 1);
    }
}

StepReport compute_step(State& s) {
    StepReport r;
    keep_start_of_step(s);
    r.itp = poiss(s);
    boundp(s);
    r.itv = navi(s);
    boundv(s);
    r.err     = check(s);
    r.verdict = verdict_of(r.err);
    return r;
}

StepReport advance(State& s) {
    s.nt += 1;
    s.t += s.dt;
    return compute_step(s);
}

std::string time_text(double t) { return fmt::format("{:.15g}", t); }

} // namespace viruraz
