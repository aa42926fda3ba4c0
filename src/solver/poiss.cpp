// Pressure Poisson equation in index space with the nine-point Laplacian c1..c5:
//   L(p) = D/dt − Q,  D = u_x + v_y,  Q = u_x² + 2·u_y·v_x + v_y²,
// relaxed by SOR (ω = omgp) in point Gauss–Seidel sweeps over i = 2..ny−1, j = 2..nx.
// Derivation and stopping rule: docs/method.md, "The pressure equation".
#include "solver/poiss_kernel.hpp"
#include "solver/solver.hpp"

#include <cmath>

namespace viruraz {

void pressure_source(State& s) {
    const int nx = s.nx, nym = s.nym;
    // Right-hand side, once per call: rhsp = Q − D/dt with J·u_x = A, J·v_y = B, J·u_y = C,
    // J·v_x = E formed from the central index differences.
    for (int i = 2; i <= nym; ++i)
        for (int j = 2; j <= nx; ++j) {
            const double uxi  = 0.5 * (s.u(i, j + 1) - s.u(i, j - 1)); // u_ξ
            const double ueta = 0.5 * (s.u(i + 1, j) - s.u(i - 1, j)); // u_η
            const double vxi  = 0.5 * (s.v(i, j + 1) - s.v(i, j - 1)); // v_ξ
            const double veta = 0.5 * (s.v(i + 1, j) - s.v(i - 1, j)); // v_η
            const double A    = s.yet(i, j) * uxi - s.yxi(i, j) * ueta;
            const double B    = s.xxi(i, j) * veta - s.xet(i, j) * vxi;
            const double C    = s.xxi(i, j) * ueta - s.xet(i, j) * uxi;
            const double E    = s.yet(i, j) * vxi - s.yxi(i, j) * veta;
            const double Q    = s.jinv(i, j) * s.jinv(i, j) * (A * A + B * B + 2 * C * E);
            const double D    = s.jinv(i, j) * (A + B);
            s.rhsp(i, j)      = Q - D / s.dt;
        }
}

int poiss_plain(State& s) {
    const int nx = s.nx, nym = s.nym;
    pressure_source(s);
    const double omgp = s.omgp;
    for (int k = 1; k <= s.itpmax; ++k) {
        double S = 0; // Σ δ² over the sweep
        boundp(s);
        for (int i = 2; i <= nym; ++i) {
            double* const p         = s.p.row(i);
            const double* const ps  = s.p.row(i - 1); // already this sweep's values
            const double* const pn  = s.p.row(i + 1); // still the previous sweep's
            const double* const c1  = s.c1.row(i);
            const double* const c2  = s.c2.row(i);
            const double* const c3  = s.c3.row(i);
            const double* const c4  = s.c4.row(i);
            const double* const c5  = s.c5.row(i);
            const double* const rhs = s.rhsp.row(i);
            double pw               = p[1]; // p(i, j−1), carried in a register along the row
            // p ← p0 + ω·δ,  δ = ½·(Σ neighbours + rhsp)/(c1 + c3) − p0
            for (int j = 2; j <= nx; ++j) {
                const double p0 = p[j];
                const double pe = p[j + 1];
                const double T  = c1[j] * (pw + pe)
                                 + c2[j] * (pn[j + 1] - pn[j - 1] - ps[j + 1] + ps[j - 1])
                                 + c3[j] * (ps[j] + pn[j]) + c4[j] * (pe - pw)
                                 + c5[j] * (pn[j] - ps[j]) + rhs[j];
                const double delta = 0.5 * T / (c1[j] + c3[j]) - p0;
                const double pnew  = p0 + omgp * delta;
                p[j]               = pnew;
                pw                 = pnew;
                S                  = S + delta * delta;
            }
        }
        // The divisor is (nx−1)(ny−1), one ring more than the rings swept.
        const double R = std::sqrt(S / (nx - 1) / (s.ny - 1));
        if (R < s.epsp)
            return k;
    }
    return s.itpmax;
}

static PoissKernel& current_kernel() {
    static PoissKernel chosen = kernel_at_start();
    return chosen;
}

PoissKernel poiss_kernel() { return current_kernel(); }

void use_poiss_kernel(PoissKernel k) { current_kernel() = k; }

int poiss(State& s, PoissKernel k) {
    // The wavefront needs a sweep to copy its result back; with none to make, plain is exact.
    if (k == PoissKernel::plain || s.itpmax < 1)
        return poiss_plain(s);
    return poiss_wavefront(s, k);
}

int poiss(State& s) { return poiss(s, poiss_kernel()); }

} // namespace viruraz
