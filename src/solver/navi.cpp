// Momentum equations for f = u (with −∂p/∂x) and f = v (with −∂p/∂y), implicit in index space:
//   (3fⁿ⁺¹ − 4fⁿ + fⁿ⁻¹)/(2dt) + U·f_ξ + V·f_η = −∂p/∂(x, y) + (1/Re)·∇²f,
// third-order upwind convection with U, V frozen at level n; point sweeps over i = 2..ny−1,
// j = 2..nx, Jacobi within a row and Gauss–Seidel from row to row. Derivation, the diagonal dia
// and the time levels in uo, uoo: docs/method.md, "The momentum equations".
#include "solver/solver.hpp"

#include <cmath>

namespace viruraz {

namespace {

// The rows of the fields and coefficients that the relaxation of row i reads.
struct RowRefs {
    const double *u, *us, *uss, *un, *unn; // u of rows i, i−1, i−2, i+1, i+2
    const double *v, *vs, *vss, *vn, *vnn;
    const double *uc, *vc, *c1, *c2, *c3, *c4, *c5, *px, *py, *uoo, *voo, *dia;
    RowRefs(const State& s, int i)
        : u(s.u.row(i)), us(s.u.row(i - 1)), uss(s.u.row(i - 2)), un(s.u.row(i + 1)),
          unn(s.u.row(i + 2)), v(s.v.row(i)), vs(s.v.row(i - 1)), vss(s.v.row(i - 2)),
          vn(s.v.row(i + 1)), vnn(s.v.row(i + 2)), uc(s.uc.row(i)), vc(s.vc.row(i)),
          c1(s.c1.row(i)), c2(s.c2.row(i)), c3(s.c3.row(i)), c4(s.c4.row(i)), c5(s.c5.row(i)),
          px(s.px.row(i)), py(s.py.row(i)), uoo(s.uoo.row(i)), voo(s.voo.row(i)),
          dia(s.dia.row(i)) {}
};

// New values and corrections of the nodes j = 2..nx of one row. Each node's arithmetic is the
// same whatever the vector width, so the wider clone for processors that have it gives the same
// bits as the baseline one.
__attribute__((target_clones("avx2", "default"))) void
relax_row(const RowRefs& r, int nx, double rei, double r12, double dt2, double omgv,
          double* __restrict urow, double* __restrict vrow, double* __restrict du,
          double* __restrict dv) {
    const double *u = r.u, *us = r.us, *uss = r.uss, *un = r.un, *unn = r.unn;
    const double *v = r.v, *vs = r.vs, *vss = r.vss, *vn = r.vn, *vnn = r.vnn;
    const double *uc = r.uc, *vc = r.vc, *c1 = r.c1, *c2 = r.c2, *c3 = r.c3, *c4 = r.c4, *c5 = r.c5,
                 *px = r.px, *py = r.py, *uoo = r.uoo, *voo = r.voo, *dia = r.dia;
    // The nodes of a row are independent: the row buffers are written, u and v only read.
#pragma GCC ivdep
    for (int j = 2; j <= nx; ++j) {
        const double U = uc[j], V = vc[j];
        const double aU = 3 * std::fabs(U), aV = 3 * std::fabs(V);
        // Aξ = 8(f_j+1 − f_j−1) + f_j−2 − f_j+2,  Bξ = f_j+2 − 4(f_j+1 + f_j−1) + f_j−2
        // Aη, Bη likewise along i; conv = U·Aξ + 3|U|·Bξ + V·Aη + 3|V|·Bη
        const double Axu   = 8 * (u[j + 1] - u[j - 1]) + u[j - 2] - u[j + 2];
        const double Bxu   = u[j + 2] - 4 * (u[j + 1] + u[j - 1]) + u[j - 2];
        const double Aeu   = 8 * (un[j] - us[j]) + uss[j] - unn[j];
        const double Beu   = unn[j] - 4 * (un[j] + us[j]) + uss[j];
        const double convu = U * Axu + aU * Bxu + V * Aeu + aV * Beu;
        // lap = c1(f_j+1 + f_j−1) + c2(cross) + c3(f_i+1 + f_i−1) + c4(…) + c5(…)
        const double lapu =
            c1[j] * (u[j + 1] + u[j - 1]) + c2[j] * (un[j + 1] - un[j - 1] - us[j + 1] + us[j - 1])
            + c3[j] * (un[j] + us[j]) + c4[j] * (u[j + 1] - u[j - 1]) + c5[j] * (un[j] - us[j]);
        const double Ru  = rei * lapu + (-convu * r12 - px[j]);
        const double dun = (Ru * dt2 + uoo[j]) * dia[j] - u[j];

        const double Axv   = 8 * (v[j + 1] - v[j - 1]) + v[j - 2] - v[j + 2];
        const double Bxv   = v[j + 2] - 4 * (v[j + 1] + v[j - 1]) + v[j - 2];
        const double Aev   = 8 * (vn[j] - vs[j]) + vss[j] - vnn[j];
        const double Bev   = vnn[j] - 4 * (vn[j] + vs[j]) + vss[j];
        const double convv = U * Axv + aU * Bxv + V * Aev + aV * Bev;
        const double lapv =
            c1[j] * (v[j + 1] + v[j - 1]) + c2[j] * (vn[j + 1] - vn[j - 1] - vs[j + 1] + vs[j - 1])
            + c3[j] * (vn[j] + vs[j]) + c4[j] * (v[j + 1] - v[j - 1]) + c5[j] * (vn[j] - vs[j]);
        const double Rv  = rei * lapv + (-convv * r12 - py[j]);
        const double dvn = (Rv * dt2 + voo[j]) * dia[j] - v[j];

        du[j]   = dun;
        dv[j]   = dvn;
        urow[j] = u[j] + omgv * dun;
        vrow[j] = v[j] + omgv * dvn;
    }
}

} // namespace

int navi(State& s) {
    const int nx = s.nx, ny = s.ny, nym = s.nym;
    const double rei = s.rei, dt = s.dt;

    // Contravariant velocities of level n: U = (y_η·u − x_η·v)/J, V = (x_ξ·v − y_ξ·u)/J.
    // Zero at the wall ring, the outer ring and column 1, where the metrics are zero.
    for (int i = 1; i <= ny; ++i)
        for (int j = 1; j <= nx; ++j) {
            s.uc(i, j) = s.jinv(i, j) * (s.yet(i, j) * s.u(i, j) - s.xet(i, j) * s.v(i, j));
            s.vc(i, j) = s.jinv(i, j) * (s.xxi(i, j) * s.v(i, j) - s.yxi(i, j) * s.u(i, j));
        }

    // Time levels, diagonal factor, pressure gradient and history terms, fixed for the sweeps.
    for (int i = 2; i <= nym; ++i)
        for (int j = 2; j <= nx; ++j) {
            s.uoo(i, j) = s.uo(i, j); // fⁿ⁻¹
            s.voo(i, j) = s.vo(i, j);
            s.uo(i, j)  = s.u(i, j); // fⁿ becomes the previous level
            s.vo(i, j)  = s.v(i, j);
            // 1/dia = (1.5·(|U| + |V|) + 2·(1/Re)·(c1 + c3))·2dt + 3
            s.dia(i, j) = 1
                          / ((1.5 * (std::fabs(s.uc(i, j)) + std::fabs(s.vc(i, j)))
                              + 2 * rei * (s.c1(i, j) + s.c3(i, j)))
                                 * 2 * dt
                             + 3);
            const double pxi  = s.p(i, j + 1) - s.p(i, j - 1); // 2·p_ξ
            const double peta = s.p(i + 1, j) - s.p(i - 1, j); // 2·p_η
            s.px(i, j)        = s.jinv(i, j) * 0.5 * (s.yet(i, j) * pxi - s.yxi(i, j) * peta);
            s.py(i, j)        = s.jinv(i, j) * 0.5 * (s.xxi(i, j) * peta - s.xet(i, j) * pxi);
            s.uoo(i, j)       = 4 * s.uo(i, j) - s.uoo(i, j); // 4fⁿ − fⁿ⁻¹
            s.voo(i, j)       = 4 * s.vo(i, j) - s.voo(i, j);
        }

    const double r12  = 1.0 / 12; // the 1/12 of the upwind differences
    const double dt2  = 2 * dt;
    const double omgv = s.omgv;
    int itv           = 1;
    for (;; ++itv) {
        double ssq = 0; // Σ (du² + dv²) over the sweep, in node order
        for (int i = 2; i <= nym; ++i) {
            const RowRefs r{s, i};
            relax_row(r, nx, rei, r12, dt2, omgv, s.urow.data(), s.vrow.data(), s.durow.data(),
                      s.dvrow.data());
            const double* const du = s.durow.data();
            const double* const dv = s.dvrow.data();
            for (int j = 2; j <= nx; ++j) {
                ssq = ssq + du[j] * du[j];
                ssq = ssq + dv[j] * dv[j];
            }
            // The row is written back as a whole.
            double* const u = s.u.row(i);
            double* const v = s.v.row(i);
            for (int j = 2; j <= nx; ++j) {
                u[j] = s.urow[j];
                v[j] = s.vrow[j];
            }
        }
        boundv(s);
        // RMS correction per relaxed node, (ny−2)(nx−1) of them.
        const double res = std::sqrt(ssq / ((nym - 1) * s.nxm));
        if (res < s.epsv || itv == s.itvmax)
            break;
    }
    return itv;
}

} // namespace viruraz
