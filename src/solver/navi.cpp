// Momentum equations for f = u (with −∂p/∂x) and f = v (with −∂p/∂y), implicit in index space:
//   (3fⁿ⁺¹ − 4fⁿ + fⁿ⁻¹)/(2dt) + U·f_ξ + V·f_η = −∂p/∂(x, y) + (1/Re)·∇²f,
// third-order upwind convection with U, V frozen at level n; point sweeps over i = 2..ny−1,
// j = 2..nx, Jacobi within a row and Gauss–Seidel from row to row. Derivation, the diagonal dia
// and the time levels in uo, uoo: docs/method.md, "The momentum equations"; the fast kernels and
// the two threads: "The momentum kernels and threads".
#include "solver/lanes.hpp"
#include "solver/navi_helper.hpp"
#include "solver/navi_kernel.hpp"
#include "solver/solver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <optional>

namespace viruraz {

namespace {

// The set-up before the sweeps: the contravariant velocities U, V of level n, the time levels, the
// diagonal factor, the pressure gradient and the history terms. Each node's arithmetic is the same
// whatever the vector width, so the wider clones give the same bits as the baseline one.
__attribute__((target_clones("avx512f", "avx2", "default"))) void set_up(State& s) {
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
}

// The stopping rule: the RMS correction per relaxed node, (ny−2)(nx−1) of them, from the sum
// ssq of the squared corrections of a sweep.
bool stops(const State& s, double ssq) {
    const int nym = s.nym;
    return std::sqrt(ssq / ((nym - 1) * s.nxm)) < s.epsv;
}

// ---- The plain solve, the reference ----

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

// ---- The fast solve: the same nodes, the same operations, other places and another sum ----

// The rows of the coefficients shared by u and v at row i.
struct CoefRows {
    const double *uc, *vc, *c1, *c2, *c3, *c4, *c5, *dia;
    CoefRows(const State& s, int i)
        : uc(s.uc.row(i)), vc(s.vc.row(i)), c1(s.c1.row(i)), c2(s.c2.row(i)), c3(s.c3.row(i)),
          c4(s.c4.row(i)), c5(s.c5.row(i)), dia(s.dia.row(i)) {}
};

// The rows of one component f at row i: f of rows i−2, i−1 (this sweep's), i, i+1, i+2 (the
// previous sweep's), its pressure gradient g (px or py) and history term h (uoo or voo), and
// where its new values and corrections go.
struct FieldRows {
    const double *ss, *s, *c, *n, *nn, *g, *h;
    double *out, *d;
};

struct Factors {
    double rei, r12, dt2, omgv;
};

// Relaxes one row of one component; returns the sum of its squared corrections in some order.
using RowKernel = double (*)(const CoefRows&, const FieldRows&, int nx, const Factors&);

// One row of one component, the plain formula node by node, written for the compiler to
// vectorise; the squares summed in two interleaved halves.
__attribute__((always_inline)) inline double
relax_component_row(const CoefRows& k, const FieldRows& r, int nx, const Factors& x) {
    const double *f = r.c, *fs = r.s, *fss = r.ss, *fn = r.n, *fnn = r.nn;
    const double *uc = k.uc, *vc = k.vc, *c1 = k.c1, *c2 = k.c2, *c3 = k.c3, *c4 = k.c4, *c5 = k.c5,
                 *dia = k.dia, *g = r.g, *h = r.h;
    double* __restrict out = r.out;
    double* __restrict d   = r.d;
    const double rei = x.rei, r12 = x.r12, dt2 = x.dt2, omgv = x.omgv;
#pragma GCC ivdep
    for (int j = 2; j <= nx; ++j) {
        const double U = uc[j], V = vc[j];
        const double aU = 3 * std::fabs(U), aV = 3 * std::fabs(V);
        const double Ax   = 8 * (f[j + 1] - f[j - 1]) + f[j - 2] - f[j + 2];
        const double Bx   = f[j + 2] - 4 * (f[j + 1] + f[j - 1]) + f[j - 2];
        const double Ae   = 8 * (fn[j] - fs[j]) + fss[j] - fnn[j];
        const double Be   = fnn[j] - 4 * (fn[j] + fs[j]) + fss[j];
        const double conv = U * Ax + aU * Bx + V * Ae + aV * Be;
        const double lap =
            c1[j] * (f[j + 1] + f[j - 1]) + c2[j] * (fn[j + 1] - fn[j - 1] - fs[j + 1] + fs[j - 1])
            + c3[j] * (fn[j] + fs[j]) + c4[j] * (f[j + 1] - f[j - 1]) + c5[j] * (fn[j] - fs[j]);
        const double R  = rei * lap + (-conv * r12 - g[j]);
        const double dj = (R * dt2 + h[j]) * dia[j] - f[j];
        d[j]            = dj;
        out[j]          = f[j] + omgv * dj;
    }
    double s0 = 0, s1 = 0;
    int j = 2;
    for (; j + 1 <= nx; j += 2) {
        s0 = s0 + d[j] * d[j];
        s1 = s1 + d[j + 1] * d[j + 1];
    }
    if (j <= nx)
        s0 = s0 + d[j] * d[j];
    return s0 + s1;
}

double relax_row_scalar(const CoefRows& k, const FieldRows& r, int nx, const Factors& x) {
    return relax_component_row(k, r, nx, x);
}

__attribute__((target("avx2"))) double relax_row_avx2(const CoefRows& k, const FieldRows& r, int nx,
                                                      const Factors& x) {
    return relax_component_row(k, r, nx, x);
}

// Eight nodes j..j+7 of a row per step, each lane making the plain formula's operations in their
// order; the lanes beyond nx are masked off (not loaded, not stored, their correction taken as 0).
#define ld(a, o) _mm512_maskz_loadu_pd(m, (a) + j + (o)) // lane l: a[j + o + l]

// −x: the sign bit flipped, as the scalar negation does.
__attribute__((target("avx512f"), always_inline)) inline __m512d negate(__m512d x) {
    const __m512i sign = _mm512_set1_epi64(std::int64_t(0x8000000000000000u));
    return _mm512_castsi512_pd(_mm512_xor_epi64(_mm512_castpd_si512(x), sign));
}

// The factors of a row's relaxation, one copy in every lane.
struct Lanes {
    __m512d eight, four, three, rei, r12, dt2, om;
};

// What u and v share at eight nodes: U, V, 3|U|, 3|V|, c1..c5 and dia.
struct Shared {
    __m512d U, V, aU, aV, c1, c2, c3, c4, c5, dia;
};

#define VIRURAZ_AVX512 __attribute__((target("avx512f"), always_inline)) inline

VIRURAZ_AVX512 Shared load_shared(const Lanes& c, const CoefRows& k, int j, __mmask8 m) {
    Shared q;
    q.U   = ld(k.uc, 0);
    q.V   = ld(k.vc, 0);
    q.aU  = _mm512_mul_pd(c.three, _mm512_abs_pd(q.U)); // 3·|U|
    q.aV  = _mm512_mul_pd(c.three, _mm512_abs_pd(q.V));
    q.c1  = ld(k.c1, 0);
    q.c2  = ld(k.c2, 0);
    q.c3  = ld(k.c3, 0);
    q.c4  = ld(k.c4, 0);
    q.c5  = ld(k.c5, 0);
    q.dia = ld(k.dia, 0);
    return q;
}

// Eight nodes j..j+7 of one component: the new values and corrections stored; the corrections
// returned, 0 in the lanes masked off.
VIRURAZ_AVX512 __m512d relax_lanes(const Lanes& c, const Shared& q, const FieldRows& r, int j,
                                   __mmask8 m) {
    const double *f = r.c, *fs = r.s, *fss = r.ss, *fn = r.n, *fnn = r.nn;
    const __m512d f0 = ld(f, 0), fe = ld(f, 1), fw = ld(f, -1), fee = ld(f, 2), fww = ld(f, -2);
    const __m512d n0 = ld(fn, 0), s0 = ld(fs, 0), nn = ld(fnn, 0), ss = ld(fss, 0);
    // Aξ = 8(f_j+1 − f_j−1) + f_j−2 − f_j+2,  Bξ = f_j+2 − 4(f_j+1 + f_j−1) + f_j−2
    const __m512d Ax =
        _mm512_sub_pd(_mm512_add_pd(_mm512_mul_pd(c.eight, _mm512_sub_pd(fe, fw)), fww), fee);
    const __m512d Bx =
        _mm512_add_pd(_mm512_sub_pd(fee, _mm512_mul_pd(c.four, _mm512_add_pd(fe, fw))), fww);
    const __m512d Ae =
        _mm512_sub_pd(_mm512_add_pd(_mm512_mul_pd(c.eight, _mm512_sub_pd(n0, s0)), ss), nn);
    const __m512d Be =
        _mm512_add_pd(_mm512_sub_pd(nn, _mm512_mul_pd(c.four, _mm512_add_pd(n0, s0))), ss);
    // conv = U·Aξ + 3|U|·Bξ + V·Aη + 3|V|·Bη, added from the left
    __m512d conv = _mm512_add_pd(_mm512_mul_pd(q.U, Ax), _mm512_mul_pd(q.aU, Bx));
    conv         = _mm512_add_pd(conv, _mm512_mul_pd(q.V, Ae));
    conv         = _mm512_add_pd(conv, _mm512_mul_pd(q.aV, Be));
    // lap = c1(f_j+1 + f_j−1) + c2(cross) + c3(f_i+1 + f_i−1) + c4(…) + c5(…), from the left
    __m512d cross = _mm512_sub_pd(ld(fn, 1), ld(fn, -1));
    cross         = _mm512_sub_pd(cross, ld(fs, 1));
    cross         = _mm512_add_pd(cross, ld(fs, -1));
    __m512d lap   = _mm512_mul_pd(q.c1, _mm512_add_pd(fe, fw));
    lap           = _mm512_add_pd(lap, _mm512_mul_pd(q.c2, cross));
    lap           = _mm512_add_pd(lap, _mm512_mul_pd(q.c3, _mm512_add_pd(n0, s0)));
    lap           = _mm512_add_pd(lap, _mm512_mul_pd(q.c4, _mm512_sub_pd(fe, fw)));
    lap           = _mm512_add_pd(lap, _mm512_mul_pd(q.c5, _mm512_sub_pd(n0, s0)));
    // R = rei·lap + (−conv·(1/12) − g),  d = (R·2dt + h)·dia − f,  f ← f + ω·d
    const __m512d R = _mm512_add_pd(_mm512_mul_pd(c.rei, lap),
                                    _mm512_sub_pd(_mm512_mul_pd(negate(conv), c.r12), ld(r.g, 0)));
    const __m512d d =
        _mm512_sub_pd(_mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(R, c.dt2), ld(r.h, 0)), q.dia), f0);
    _mm512_mask_storeu_pd(r.out + j, m, _mm512_add_pd(f0, _mm512_mul_pd(c.om, d)));
    _mm512_mask_storeu_pd(r.d + j, m, d);
    return _mm512_maskz_mov_pd(m, d);
}

VIRURAZ_AVX512 Lanes lanes_of(const Factors& x) {
    return {_mm512_set1_pd(8),     _mm512_set1_pd(4),     _mm512_set1_pd(3),
            _mm512_set1_pd(x.rei), _mm512_set1_pd(x.r12), _mm512_set1_pd(x.dt2),
            _mm512_set1_pd(x.omgv)};
}

__attribute__((target("avx512f"))) double relax_row_avx512(const CoefRows& k, const FieldRows& r,
                                                           int nx, const Factors& x) {
    const Lanes c = lanes_of(x);
    __m512d acc   = _mm512_setzero_pd();
    for (int j = 2; j <= nx; j += 8) {
        const __mmask8 m = __mmask8(0xFFu >> (7 - std::min(nx - j, 7))); // lanes 0..nx − j
        const __m512d d  = relax_lanes(c, load_shared(c, k, j, m), r, j, m);
        acc              = _mm512_add_pd(acc, _mm512_mul_pd(d, d));
    }
    return lane_sum(acc);
}

// u and v of a row together, the coefficients they share loaded once.
__attribute__((target("avx512f"))) double relax_pair_avx512(const CoefRows& k, const FieldRows& ru,
                                                            const FieldRows& rv, int nx,
                                                            const Factors& x) {
    const Lanes c = lanes_of(x);
    __m512d acc   = _mm512_setzero_pd();
    for (int j = 2; j <= nx; j += 8) {
        const __mmask8 m = __mmask8(0xFFu >> (7 - std::min(nx - j, 7))); // lanes 0..nx − j
        const Shared q   = load_shared(c, k, j, m);
        const __m512d du = relax_lanes(c, q, ru, j, m);
        const __m512d dv = relax_lanes(c, q, rv, j, m);
        acc              = _mm512_add_pd(acc, _mm512_mul_pd(du, du));
        acc              = _mm512_add_pd(acc, _mm512_mul_pd(dv, dv));
    }
    return lane_sum(acc);
}

#undef VIRURAZ_AVX512
#undef ld

RowKernel row_kernel(NaviKernel k) {
    return k == NaviKernel::avx512 ? relax_row_avx512
           : k == NaviKernel::avx2 ? relax_row_avx2
                                   : relax_row_scalar;
}

// One component of the fast solve: its two copies (the state's own first), the arrays it alone
// writes and reads, and its boundary rule. Sweep k reads copy (k − 1) mod 2 and writes copy k
// mod 2.
struct Component {
    NodeV* copy[2];
    double* d;               // corrections of the row being relaxed
    const Node* g;           // pressure gradient
    const Node* h;           // history term
    VelocityComponent which; // u or v, for its boundary rules
};

Component component_u(State& s) {
    return {{&s.u, &s.uw}, s.durow.data(), &s.px, &s.uoo, VelocityComponent::u};
}
Component component_v(State& s) {
    return {{&s.v, &s.vw}, s.dvrow.data(), &s.py, &s.voo, VelocityComponent::v};
}

// Sweep k of the components given, row by row; then their boundary rules. The periodic columns of
// a new row keep the previous sweep's values until the boundary rule, as the plain solve's do (it
// copies back the nodes j = 2..nx only). Returns the sum of the squared corrections in row-kernel
// order, or with in_order (u and v both given, in that order) in node order as the plain solve
// adds them. Sweep k made again gives the same bits: it reads only what sweep k − 1 left and
// what it writes itself before reading it.
double sweep(const State& s, Component* const* comps, int n, int k, RowKernel relax,
             const Factors& x, bool in_order = false) {
    const int nx = s.nx, nym = s.nym;
    double fast = 0, ssq = 0;
    for (int i = 2; i <= nym; ++i) {
        const CoefRows c{s, i};
        FieldRows rows[2];
        for (int q = 0; q < n; ++q) {
            const Component& f      = *comps[q];
            const NodeV& from       = *f.copy[(k - 1) & 1];
            NodeV& to               = *f.copy[k & 1];
            const double* const old = from.row(i);
            double* const row       = to.row(i);
            row[0]                  = old[0];
            row[1]                  = old[1];
            row[nx + 1]             = old[nx + 1];
            row[nx + 2]             = old[nx + 2];
            const FieldRows r{(i - 2 >= 2 ? to : from).row(i - 2),
                              (i - 1 >= 2 ? to : from).row(i - 1),
                              old,
                              from.row(i + 1),
                              from.row(i + 2),
                              f.g->row(i),
                              f.h->row(i),
                              row,
                              f.d};
            rows[q] = r;
        }
        if (n == 2 && relax == relax_row_avx512)
            fast = fast + relax_pair_avx512(c, rows[0], rows[1], nx, x);
        else
            for (int q = 0; q < n; ++q)
                fast = fast + relax(c, rows[q], nx, x);
        if (in_order) {
            const double *du = rows[0].d, *dv = rows[1].d;
            for (int j = 2; j <= nx; ++j) {
                ssq = ssq + du[j] * du[j];
                ssq = ssq + dv[j] * dv[j];
            }
        }
    }
    for (int q = 0; q < n; ++q)
        boundv_field(*comps[q]->copy[k & 1], s, comps[q]->which);
    return in_order ? ssq : fast;
}

// After an odd number of sweeps the result is in the other copy: every node the plain solve
// writes (the relaxed nodes and what boundv sets) comes back to the state's own.
void take_back(NodeV& f, const NodeV& w, int nx, int ny) {
    std::copy(w.row(0) + 1, w.row(0) + nx + 1, f.row(0) + 1); // wall ghost row: j = 1..nx
    for (int i = 1; i <= ny; ++i)                             // j = 0..nx + 2
        std::copy(w.row(i), w.row(i) + nx + 3, f.row(i));
    std::copy(w.row(ny + 1) + 1, w.row(ny + 1) + nx + 1, f.row(ny + 1) + 1);
}

// The plain stopping rule, decided from the sum of the same squares in another order.
//
// Both sums add the same n = 2(ny − 2)(nx − 1) terms t ≥ 0 (each the same rounded square in both),
// each through at most n − 1 roundings (additions of an exact 0 from a masked lane are exact),
// so each differs from the exact sum by at most γ times it, γ = (n − 1)u/(1 − (n − 1)u),
// u = 2⁻⁵³; hence the node-order sum lies in fast·[1 − 2nu, 1 + 2nu]. The band fast·(1 ± 4nu)
// holds that interval with room for the roundings in forming its ends while fast is a normal
// number far from overflow, which the range test ensures. The rule is monotone in the sum,
// rounding included (a correctly rounded division by a positive number and a correctly rounded
// square root keep the order), so it holds at the node-order sum if it holds at the upper end and
// fails there if it fails at the lower end. Between the two, and for a sum out of range (NaN or
// infinite terms among them), it is undecided here: the sweep is made again, adding the squares
// in node order (rare, and cheaper than storing every correction of every sweep). A fast sum 0
// has only zero terms, whose node-order sum is 0 as well.
std::optional<bool> converged(const State& s, double fast) {
    if (fast == 0)
        return stops(s, 0.0);
    if (fast >= 0x1p-900 && fast <= 0x1p900) {
        const double n    = 2 * double(s.ny - 2) * (s.nx - 1);
        const double band = 4 * n * 0x1p-53;
        if (stops(s, fast * (1 + band)))
            return true;
        if (!stops(s, fast * (1 - band)))
            return false;
    }
    return std::nullopt;
}

// The sweeps of the fast solve, u on this thread and v on the helper's when one is given.
int fast_sweeps(State& s, NaviKernel kernel, NaviHelper* helper) {
    const Factors x{s.rei, 1.0 / 12, 2 * s.dt, s.omgv}; // 1/12 of the upwind differences, 2dt
    const RowKernel relax = row_kernel(kernel);
    Component u = component_u(s), v = component_v(s);
    Component* const both[]   = {&u, &v};
    Component* const only_u[] = {&u};
    Component* const only_v[] = {&v};
    int k                     = 1;
    for (;; ++k) {
        double fast = 0;
        if (helper == nullptr)
            fast = sweep(s, both, 2, k, relax, x);
        else {
            const auto relax_v = [&, k] { return sweep(s, only_v, 1, k, relax, x); };
            helper->start(relax_v);
            fast = sweep(s, only_u, 1, k, relax, x);
            fast = fast + helper->finish();
        }
        if (k == s.itvmax)
            break;
        const std::optional<bool> stop = converged(s, fast);
        if (stop ? *stop : stops(s, sweep(s, both, 2, k, relax, x, true)))
            break;
    }
    if (k & 1) {
        take_back(s.u, s.uw, s.nx, s.ny);
        take_back(s.v, s.vw, s.nx, s.ny);
    }
    return k;
}

NaviKernel& current_kernel() {
    static NaviKernel chosen = kernel_at_start();
    return chosen;
}

bool& threads_fixed() {
    static bool fixed = false;
    return fixed;
}

} // namespace

NaviKernel navi_kernel() { return current_kernel(); }

void use_navi_kernel(NaviKernel k) { current_kernel() = k; }

void fix_navi_threads(bool fixed) { threads_fixed() = fixed; }

int navi_plain(State& s, double* last_ssq) {
    const int nx = s.nx, nym = s.nym;
    set_up(s);
    const double r12  = 1.0 / 12; // the 1/12 of the upwind differences
    const double dt2  = 2 * s.dt;
    const double omgv = s.omgv;
    int itv           = 1;
    for (;; ++itv) {
        double ssq = 0; // Σ (du² + dv²) over the sweep, in node order
        for (int i = 2; i <= nym; ++i) {
            const RowRefs r{s, i};
            relax_row(r, nx, s.rei, r12, dt2, omgv, s.urow.data(), s.vrow.data(), s.durow.data(),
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
        if (last_ssq != nullptr)
            *last_ssq = ssq;
        if (stops(s, ssq) || itv == s.itvmax)
            break;
    }
    return itv;
}

int navi(State& s, NaviKernel k, int threads) {
    if (k == NaviKernel::plain)
        return navi_plain(s);
    NaviHelper* const helper = threads >= 2 ? NaviHelper::claim() : nullptr;
    if (helper != nullptr)
        helper->wake(); // it gets ready while the set-up runs
    set_up(s);
    const int itv = fast_sweeps(s, k, helper);
    if (helper != nullptr)
        helper->release();
    return itv;
}

int navi(State& s) {
    const NaviKernel k = navi_kernel();
    if (s.threads < 2 || k == NaviKernel::plain)
        return navi(s, k, 1);
    if (threads_fixed())
        return navi(s, k, 2);
    NaviHelper* const helper = NaviHelper::claim();
    if (helper == nullptr) // busy with another solve, or no thread to be had
        return navi(s, k, 1);
    const bool two = helper->choice.two();
    if (two)
        helper->wake();
    const auto t0 = std::chrono::steady_clock::now();
    set_up(s);
    const int itv                                    = fast_sweeps(s, k, two ? helper : nullptr);
    const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - t0;
    helper->choice.measured(two, t.count() / (double(itv) * (s.ny - 2) * (s.nx - 1)));
    helper->release();
    return itv;
}

} // namespace viruraz
