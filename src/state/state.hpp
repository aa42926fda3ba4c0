// The simulation state: one record of parameters, counts, solver constants, run counters and
// node arrays, shared by the grid, the solver and the display. Node (i, j): i = 1 (cylinder
// wall) .. ny (outer ring) along η, j = 1 .. nx around the cylinder along ξ, counter-clockwise
// from +x; node (i, nx) is the same point as (i, 1). Arrays have fixed bounds and never resize.
// The grid, its ghost nodes and every short name: docs/method.md, "The O-grid" and "Glossary".
#pragma once

#include "state/params.hpp"
#include "state/poiss_wave.hpp"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace viruraz {

// Node array with inclusive bounds i = I0..I1 (rings), j = J0..J1 (rays); zero at creation.
// j varies fastest: every loop runs i outer, j inner.
template <int I0, int I1, int J0, int J1> struct NodeArray {
    static constexpr int i0 = I0, i1 = I1, j0 = J0, j1 = J1;
    static constexpr int ni = I1 - I0 + 1;
    static constexpr int nj = J1 - J0 + 1;
    std::array<double, std::size_t(ni) * nj> a{};

    double& operator()(int i, int j) { return a[at(i, j)]; }
    double operator()(int i, int j) const { return a[at(i, j)]; }
    static std::size_t at(int i, int j) {
        assert(I0 <= i && i <= I1 && J0 <= j && j <= J1); // gone in Release
        return std::size_t(i - I0) * nj + std::size_t(j - J0);
    }
    // Row i as a pointer that takes the index j as it stands: row(i)[j] is (i, j).
    double* row(int i) { return a.data() + at(i, J0) - J0; }
    const double* row(int i) const { return a.data() + at(i, J0) - J0; }
};

using Node  = NodeArray<0, 501, 0, 301>;   // p, x, y, metrics, c1..c5, uo, vo
using NodeV = NodeArray<-1, 501, -1, 301>; // u, v: two ghost layers for the upwind stencil

// The record is made of parts by role. Procedures take the part they read as const and the part
// they write as a reference; the whole State stands for all of its parts, so a kernel reads its
// fields by their short names (s.u, s.c1, s.rhsp) whichever part holds them.

// Node counts, fixed at set-up (or by a result file of the same grid).
struct Counts {
    int nx = 0, ny = 0;   // nodes around each ring (j); rings from the wall outward (i)
    int nx1 = 0, ny1 = 0; // nx + 1, ny + 1
    int nxm          = 0; // nx − 1
    std::int16_t nym = 0; // ny − 1, in 16 bits: every ny the bounds allow (≤ 500) fits
};

// Run parameters and solver constants (init).
struct Constants {
    double re     = 0;     // Reynolds number U·D/ν, kept for the result file
    double rei    = 0;     // 1/Re: the solver never uses Re itself
    double dt     = 0;     // time step
    int nstep     = 0;     // step limit of a run in the window; the solver does not read it
    int itpmax    = 0;     // most SOR sweeps per pressure solve
    double epsp   = 0;     // pressure tolerance on the RMS correction
    double omgp   = 0;     // pressure over-relaxation factor
    int itvmax    = 0;     // most sweeps per momentum solve
    double epsv   = 0;     // momentum tolerance on the RMS correction
    double omgv   = 0;     // momentum relaxation factor
    double spin   = 0;     // surface speed of the cylinder, counter-clockwise (units of U)
    bool kick     = false; // the rotation pulse after the start (solver: wall_speed)
    double stream = 1;     // speed of the stream on the outer ring: 1 (0: a fluid at rest,
                           // for the flow between a turning cylinder and a ring at rest)
    int threads = 1;       // threads the momentum solve may use (u and v side by side with two)
};

// The grid and the metrics of its mapping: written once by grid and vtrans, read ever after.
struct Geometry {
    Node x, y;               // node coordinates
    Node xxi, xet, yxi, yet; // x_ξ, x_η, y_ξ, y_η
    Node jinv;               // 1/J, J = x_ξ·y_η − x_η·y_ξ
    Node c1, c2, c3, c4, c5; // nine-point Laplacian coefficients
};

// The flow and its clock: what a step advances and a result file holds.
struct Flow {
    double t = 0; // simulated time
    int nt   = 0; // counted steps
    NodeV u, v;   // Cartesian velocity
    Node p;       // pressure
    Node uo, vo;  // velocity of the previous time level
};

// Scratch of the solvers, formed anew by every call; kept here so a step allocates nothing.
struct SolverWork {
    Node rhsp;     // right-hand side of the pressure equation
    Node uc, vc;   // contravariant velocities U, V of the level at entry
    Node dia;      // diagonal factor of the implicit momentum equation
    Node px, py;   // ∂p/∂x, ∂p/∂y
    Node uoo, voo; // older level, then the history terms 4·fⁿ − fⁿ⁻¹
    std::array<double, 502> urow{}, vrow{};   // new values of the row being relaxed
    std::array<double, 502> durow{}, dvrow{}; // corrections of that row, summed in j order
    NodeV uw, vw;    // the other copy of u, v for the fast momentum sweeps, written row by row
    PoissWave pwave; // skewed copy of the pressure solve for the wavefront sweep
};

// The simulation state of one run: about 20 node arrays of 1.2 MB, so made once on the heap
// (std::make_unique<State>(), zeroed) and never resized. What the display draws from it (its
// copies of the coordinates, the colour table, the transform) is the display's own.
struct State : Counts, Constants, Geometry, Flow, SolverWork {};

// Solver constants: re, dt, nstep, then rei and the fixed tolerances, limits and relaxation
// factors.
void init(Constants& s, double re, double dt, int nstep);

// Set-up before the grid: counts, flow arrays zeroed over the nodes, clock at zero, init.
void setup(State& s, const Params& prm);

} // namespace viruraz
