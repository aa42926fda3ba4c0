// The ways of making a momentum solve, all with the same bits, differing in speed: plain (each row
// relaxed into a row buffer and copied back, the sum of the squared corrections formed node by
// node: the reference), scalar, avx2 and avx512 (each row written straight into the other of two
// copies of the field, 1, 4 or 8 nodes an instruction, the stop decided from a sum in lane order
// guarded by its rounding bound). With two threads, u is relaxed on the caller's and v on a helper
// thread (docs/method.md, "The momentum kernels and threads").
#pragma once

#include "solver/kernel.hpp"
#include "state/state.hpp"

namespace viruraz {

using NaviKernel = Kernel;

// The kernel navi() uses: at first the one VIRURAZ_KERNEL names, else the fastest supported.
NaviKernel navi_kernel();

// Make navi() use this kernel from now on (which must be supported): for tests and benchmarks.
void use_navi_kernel(NaviKernel k);

// Make navi() use s.threads exactly, without measuring whether the second pays (fixed = true), or
// measure again (false, as at start): for tests and benchmarks.
void fix_navi_threads(bool fixed);

// The momentum solve by the given kernel (which must be supported) on exactly this many threads
// (1 or 2; plain runs on one); returns the sweeps made. navi(s) calls it with s.threads, and
// goes back to one thread while a run measures that the second does not pay.
int navi(State& s, NaviKernel k, int threads);

// The momentum solve as the formulas read: the reference of the others. last_ssq, if given, gets
// the sum of the squared corrections of the last sweep, in node order.
int navi_plain(State& s, double* last_ssq = nullptr);

enum class VelocityComponent { u, v };

// The velocity boundary rules of boundv for one component of s, written into f (the state's own
// field or a copy of it): the same values in the same order, the turning wall's included.
void boundv_field(NodeV& f, const State& s, VelocityComponent which);

} // namespace viruraz
