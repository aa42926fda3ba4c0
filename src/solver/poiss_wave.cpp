// The pressure sweep in wavefront order, the same sweeps and bits as the plain row order: with
// d = j + 2i, node (i, j) reads this sweep's p on diagonals d−3..d−1 and the previous sweep's on
// d+1..d+3, so the nodes of one diagonal are computed side by side, each SIMD lane repeating the
// plain operations in their order. Why this holds, and the skewed copy: docs/method.md, "The
// wavefront twin of the pressure sweep".
#include "solver/lanes.hpp"
#include "solver/poiss_kernel.hpp"
#include "solver/solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <immintrin.h>

namespace viruraz {

static_assert(PoissWave::kRingsMax >= kNyMax && PoissWave::kRaysMax >= kNxMax + 1);

namespace {

using Index = std::ptrdiff_t;

// Offsets of the diagonals and the swept range of each, for the counts nx, ny.
void make_layout(PoissWave& w, int nx, int ny) {
    if (w.nx == nx && w.ny == ny)
        return;
    w.base.fill(0);
    w.lo.fill(1);
    w.hi.fill(0);
    int off = PoissWave::kPad;
    for (int d = 3; d <= nx + 1 + 2 * ny; ++d) {
        const int clo = std::max(1, (d - nx) / 2); // first cell: j = d − 2i ≤ nx + 1
        const int chi = std::min(ny, (d - 1) / 2); // last cell: j ≥ 1
        w.base[d]     = off - clo;
        off += chi - clo + 1;
        w.lo[d] = std::max(2, (d - nx + 1) / 2); // swept: 2 ≤ j ≤ nx, 2 ≤ i ≤ ny − 1
        w.hi[d] = std::min(ny - 1, (d - 2) / 2);
    }
    w.nx = nx;
    w.ny = ny;
}

void skew_in(const State& s, PoissWave& w) {
    const int nx = s.nx, ny = s.ny;
    for (int i = 1; i <= ny; ++i)
        for (int j = 1; j <= nx + 1; ++j)
            w.p[w.at(i, j)] = s.p(i, j);
    for (int i = 2; i <= ny - 1; ++i)
        for (int j = 2; j <= nx; ++j) {
            const auto k = w.at(i, j);
            w.c1[k]      = s.c1(i, j);
            w.c2[k]      = s.c2(i, j);
            w.c3[k]      = s.c3(i, j);
            w.c4[k]      = s.c4(i, j);
            w.c5[k]      = s.c5(i, j);
            w.rhs[k]     = s.rhsp(i, j);
        }
}

// Every cell the plain solve writes: the swept nodes and what boundp set before the last sweep.
void skew_out(const PoissWave& w, State& s) {
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx + 1; ++j)
            s.p(i, j) = w.p[w.at(i, j)];
}

// boundp on the skewed copy: the same formulas in the same order; g is ∂p/∂η at the wall.
void boundp_wave(PoissWave& w, double g) {
    const int nx = w.nx, ny = w.ny;
    double* const p = w.p.data();
    if (g == 0)
        for (int j = 1; j <= nx; ++j) {
            p[w.at(1, j)]  = (4 * p[w.at(2, j)] - p[w.at(3, j)]) / 3;
            p[w.at(ny, j)] = (4 * p[w.at(ny - 1, j)] - p[w.at(ny - 2, j)]) / 3;
        }
    else
        for (int j = 1; j <= nx; ++j) {
            p[w.at(1, j)]  = (4 * p[w.at(2, j)] - p[w.at(3, j)] - 2 * g) / 3;
            p[w.at(ny, j)] = (4 * p[w.at(ny - 1, j)] - p[w.at(ny - 2, j)]) / 3;
        }
    for (int i = 1; i <= ny; ++i) {
        p[w.at(i, 1)]      = p[w.at(i, nx)];
        p[w.at(i, nx + 1)] = p[w.at(i, 2)];
    }
}

// Where the neighbours of the cells of diagonal d start, so that cell i of the diagonal finds
// each at [offset + i]: (i, j±1) at the same i on d±1, (i−1, ·) at i−1 on d−3..d−1 and (i+1, ·)
// at i+1 on d+1..d+3, so the neighbours of a block of lanes are contiguous too.
struct Diagonal {
    Index c;         // (i, j) itself and its coefficients
    Index w, e;      // (i, j−1), (i, j+1)
    Index s, se, sw; // (i−1, j), (i−1, j+1), (i−1, j−1)
    Index n, ne, nw; // (i+1, j), (i+1, j+1), (i+1, j−1)
    explicit Diagonal(const PoissWave& pw, int d)
        : c(pw.base[d]), w(pw.base[d - 1]), e(pw.base[d + 1]), s(pw.base[d - 2] - 1),
          se(pw.base[d - 1] - 1), sw(pw.base[d - 3] - 1), n(pw.base[d + 2] + 1),
          ne(pw.base[d + 3] + 1), nw(pw.base[d + 1] + 1) {}
};

int last_diagonal(const PoissWave& w) { return w.nx + 2 * (w.ny - 1); } // (ny−1, nx)
constexpr int kFirstDiagonal = 6;                                       // (2, 2)

// One sweep, one node at a time; returns Σ δ² in diagonal order.
double sweep_scalar(PoissWave& w, double omgp) {
    double* const P        = w.p.data();
    double* const D        = w.delta.data();
    const double* const c1 = w.c1.data();
    const double* const c2 = w.c2.data();
    const double* const c3 = w.c3.data();
    const double* const c4 = w.c4.data();
    const double* const c5 = w.c5.data();
    const double* const rh = w.rhs.data();
    double S               = 0;
    for (int d = kFirstDiagonal; d <= last_diagonal(w); ++d) {
        const Diagonal g{w, d};
        for (Index i = w.lo[d]; i <= w.hi[d]; ++i) {
            const Index k   = g.c + i;
            const double p0 = P[k];
            const double pw = P[g.w + i];
            const double pe = P[g.e + i];
            const double ps = P[g.s + i], pn = P[g.n + i];
            const double T = c1[k] * (pw + pe)
                             + c2[k] * (P[g.ne + i] - P[g.nw + i] - P[g.se + i] + P[g.sw + i])
                             + c3[k] * (ps + pn) + c4[k] * (pe - pw) + c5[k] * (pn - ps) + rh[k];
            const double delta = 0.5 * T / (c1[k] + c3[k]) - p0;
            P[k]               = p0 + omgp * delta;
            D[k]               = delta;
            S                  = S + delta * delta;
        }
    }
    return S;
}

// A diagonal is cut into blocks of L lanes from its first swept node; the lanes of the last block
// beyond the diagonal are masked off (not loaded, not stored, their δ taken as 0).

#define VIRURAZ_AVX512 __attribute__((target("avx512f")))
#define ld(a, o) _mm512_maskz_loadu_pd(m, (a) + (o) + i) // lane l: a[o + i + l]

VIRURAZ_AVX512 double sweep_avx512(PoissWave& w, double omgp) {
    double* const P        = w.p.data();
    double* const D        = w.delta.data();
    const double* const c1 = w.c1.data();
    const double* const c2 = w.c2.data();
    const double* const c3 = w.c3.data();
    const double* const c4 = w.c4.data();
    const double* const c5 = w.c5.data();
    const double* const rh = w.rhs.data();
    const __m512d half     = _mm512_set1_pd(0.5);
    const __m512d om       = _mm512_set1_pd(omgp);
    __m512d acc            = _mm512_setzero_pd();
    for (int d = kFirstDiagonal; d <= last_diagonal(w); ++d) {
        const Diagonal g{w, d};
        const int lo = w.lo[d], hi = w.hi[d];
        for (int i = lo; i <= hi; i += 8) {
            const __mmask8 m = __mmask8(0xFFu >> (7 - std::min(hi - i, 7))); // lanes 0..hi − i
            const __m512d p0 = ld(P, g.c), pw = ld(P, g.w), pe = ld(P, g.e);
            const __m512d a1 = ld(c1, g.c), a3 = ld(c3, g.c);
            const __m512d ps = ld(P, g.s), pn = ld(P, g.n);
            // T = c1·(pw + pe) + c2·(pne − pnw − pse + psw) + c3·(ps + pn) + c4·(pe − pw)
            //     + c5·(pn − ps) + rhs, added from the left as written
            __m512d x = _mm512_sub_pd(ld(P, g.ne), ld(P, g.nw));
            x         = _mm512_sub_pd(x, ld(P, g.se));
            x         = _mm512_add_pd(x, ld(P, g.sw));
            __m512d T = _mm512_mul_pd(a1, _mm512_add_pd(pw, pe));
            T         = _mm512_add_pd(T, _mm512_mul_pd(ld(c2, g.c), x));
            T         = _mm512_add_pd(T, _mm512_mul_pd(a3, _mm512_add_pd(ps, pn)));
            T         = _mm512_add_pd(T, _mm512_mul_pd(ld(c4, g.c), _mm512_sub_pd(pe, pw)));
            T         = _mm512_add_pd(T, _mm512_mul_pd(ld(c5, g.c), _mm512_sub_pd(pn, ps)));
            T         = _mm512_add_pd(T, ld(rh, g.c));
            // δ = 0.5·T/(c1 + c3) − p0,  p ← p0 + ω·δ
            __m512d delta =
                _mm512_sub_pd(_mm512_div_pd(_mm512_mul_pd(half, T), _mm512_add_pd(a1, a3)), p0);
            const __m512d pnew = _mm512_add_pd(p0, _mm512_mul_pd(om, delta));
            delta              = _mm512_maskz_mov_pd(m, delta);
            _mm512_mask_storeu_pd(P + g.c + i, m, pnew);
            _mm512_mask_storeu_pd(D + g.c + i, m, delta);
            acc = _mm512_add_pd(acc, _mm512_mul_pd(delta, delta));
        }
    }
    return lane_sum(acc);
}

#undef ld
#define VIRURAZ_AVX2 __attribute__((target("avx2")))
#define ld(a, o) _mm256_maskload_pd((a) + (o) + i, m)

VIRURAZ_AVX2 double sweep_avx2(PoissWave& w, double omgp) {
    double* const P        = w.p.data();
    double* const D        = w.delta.data();
    const double* const c1 = w.c1.data();
    const double* const c2 = w.c2.data();
    const double* const c3 = w.c3.data();
    const double* const c4 = w.c4.data();
    const double* const c5 = w.c5.data();
    const double* const rh = w.rhs.data();
    const __m256d half     = _mm256_set1_pd(0.5);
    const __m256d om       = _mm256_set1_pd(omgp);
    const __m256i lane     = _mm256_setr_epi64x(0, 1, 2, 3);
    __m256d acc            = _mm256_setzero_pd();
    for (int d = kFirstDiagonal; d <= last_diagonal(w); ++d) {
        const Diagonal g{w, d};
        const int lo = w.lo[d], hi = w.hi[d];
        for (int i = lo; i <= hi; i += 4) {
            const __m256i m = _mm256_cmpgt_epi64(_mm256_set1_epi64x(hi - i + 1), lane); // 0..hi − i
            const __m256d p0 = ld(P, g.c), pw = ld(P, g.w), pe = ld(P, g.e);
            const __m256d a1 = ld(c1, g.c), a3 = ld(c3, g.c);
            const __m256d ps = ld(P, g.s), pn = ld(P, g.n);
            __m256d x = _mm256_sub_pd(ld(P, g.ne), ld(P, g.nw));
            x         = _mm256_sub_pd(x, ld(P, g.se));
            x         = _mm256_add_pd(x, ld(P, g.sw));
            __m256d T = _mm256_mul_pd(a1, _mm256_add_pd(pw, pe));
            T         = _mm256_add_pd(T, _mm256_mul_pd(ld(c2, g.c), x));
            T         = _mm256_add_pd(T, _mm256_mul_pd(a3, _mm256_add_pd(ps, pn)));
            T         = _mm256_add_pd(T, _mm256_mul_pd(ld(c4, g.c), _mm256_sub_pd(pe, pw)));
            T         = _mm256_add_pd(T, _mm256_mul_pd(ld(c5, g.c), _mm256_sub_pd(pn, ps)));
            T         = _mm256_add_pd(T, ld(rh, g.c));
            __m256d delta =
                _mm256_sub_pd(_mm256_div_pd(_mm256_mul_pd(half, T), _mm256_add_pd(a1, a3)), p0);
            const __m256d pnew = _mm256_add_pd(p0, _mm256_mul_pd(om, delta));
            delta              = _mm256_and_pd(delta, _mm256_castsi256_pd(m));
            _mm256_maskstore_pd(P + g.c + i, m, pnew);
            _mm256_maskstore_pd(D + g.c + i, m, delta);
            acc = _mm256_add_pd(acc, _mm256_mul_pd(delta, delta));
        }
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, acc);
    double S = 0;
    for (const double l : lanes)
        S = S + l;
    return S;
}

#undef ld

// Σ δ² in row order, as the plain sweep adds it.
double in_order_sum(const PoissWave& w) {
    double S = 0;
    for (int i = 2; i <= w.ny - 1; ++i)
        for (int j = 2; j <= w.nx; ++j) {
            const double delta = w.delta[w.at(i, j)];
            S                  = S + delta * delta;
        }
    return S;
}

// The plain stopping rule on the row-order sum S.
bool stops(const State& s, double S) { return std::sqrt(S / (s.nx - 1) / (s.ny - 1)) < s.epsp; }

// The plain stopping rule, decided from the sum of the same squares in another order.
//
// Both sums add the same n terms t = δ² (each the same rounded product in both), t ≥ 0, each
// through at most n − 1 roundings (additions of an exact 0 from a masked lane are exact), so
// each differs from the exact sum s by at most γ·s, γ = (n − 1)u/(1 − (n − 1)u), u = 2⁻⁵³; and
// s ≤ fast/(1 − γ). Hence |S − fast| ≤ 2γ/(1 − γ)·fast < 2nu·fast: the row-order sum S lies in
// fast·[1 − 2nu, 1 + 2nu]. The band used, fast·(1 ± 4nu), holds that interval with room for the
// two roundings in forming its ends (each at most u relative while fast is a normal number far
// from overflow, which the range test ensures). The rule R(S) < epsp with R(S) = √(S/(nx−1)/(ny−1))
// is monotone in S, rounding included (a correctly rounded division by a positive number and a
// correctly rounded square root never reverse an order), so it holds at S if it holds at the
// upper end, and fails at S if it fails at the lower end. Only between the two does the answer
// depend on the order of the additions, and then the row-order sum is formed from the stored
// corrections. A NaN or infinite term makes the fast sum NaN or infinite (no term is negative,
// so nothing cancels), and a fast sum 0 has only zero terms, whose row-order sum is 0 as well.
bool converged(const State& s, const PoissWave& w, double fast) {
    if (fast == 0)
        return stops(s, 0.0);
    if (fast >= 0x1p-900 && fast <= 0x1p900) {
        const double n    = double(s.ny - 2) * (s.nx - 1);
        const double band = 4 * n * 0x1p-53;
        if (stops(s, fast * (1 + band)))
            return true;
        if (!stops(s, fast * (1 - band)))
            return false;
    }
    return stops(s, in_order_sum(w));
}

} // namespace

int poiss_wavefront(State& s, PoissKernel k) {
    pressure_source(s);
    PoissWave& w = s.pwave;
    make_layout(w, s.nx, s.ny);
    skew_in(s, w);
    const double omgp = s.omgp;
    const double g    = wall_pressure_slope(s, wall_speed(s, s.t));
    int itp           = 0; // sweeps made
    for (int sweep = 1; sweep <= s.itpmax; ++sweep) {
        itp = sweep;
        boundp_wave(w, g);
        const double fast = k == PoissKernel::avx512 ? sweep_avx512(w, omgp)
                            : k == PoissKernel::avx2 ? sweep_avx2(w, omgp)
                                                     : sweep_scalar(w, omgp);
        if (converged(s, w, fast))
            break;
    }
    skew_out(w, s);
    return itp;
}

} // namespace viruraz
