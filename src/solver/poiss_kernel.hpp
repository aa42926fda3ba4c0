// The ways of making a pressure solve, all with the same bits, differing in speed: plain (row
// order as the formulas read, the reference), scalar, avx2 and avx512 (wavefront order, 1, 4 or
// 8 nodes of a diagonal at a time). poiss() takes the fastest the processor has unless the
// environment variable VIRURAZ_KERNEL names one, for tests and measurements (docs/method.md,
// "The wavefront twin of the pressure sweep").
#pragma once

#include "solver/kernel.hpp"
#include "state/state.hpp"

namespace viruraz {

using PoissKernel = Kernel;

// The kernel poiss() uses: at first the one VIRURAZ_KERNEL names, else the fastest supported.
PoissKernel poiss_kernel();

// Make poiss() use this kernel from now on (which must be supported): for tests and benchmarks.
void use_poiss_kernel(PoissKernel k);

// The pressure solve by the given kernel (which must be supported); returns the sweeps made.
int poiss(State& s, PoissKernel k);

// The pressure solve in row order, as the formulas read: the reference of the others.
int poiss_plain(State& s);

// The pressure solve in wavefront order (k is scalar, avx2 or avx512).
int poiss_wavefront(State& s, PoissKernel k);

// The right-hand side rhsp = Q − D/dt at the swept nodes, from the velocity.
void pressure_source(State& s);

} // namespace viruraz
