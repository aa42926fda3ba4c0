// The ways of making a pressure solve, all with the same bits, differing in speed: plain (row
// order as the formulas read, the reference), scalar, avx2 and avx512 (wavefront order, 1, 4 or
// 8 nodes of a diagonal at a time). poiss() takes the fastest the processor has unless the
// environment variable VIRURAZ_KERNEL names one, for tests and measurements (docs/method.md,
// "The wavefront twin of the pressure sweep").
#pragma once

#include "state/state.hpp"

#include <optional>
#include <string_view>

namespace viruraz {

enum class PoissKernel { plain, scalar, avx2, avx512 };

const char* kernel_name(PoissKernel k); // "plain", "scalar", "avx2", "avx512"
std::optional<PoissKernel> kernel_from(std::string_view name);

// Whether this processor can run the kernel.
bool kernel_supported(PoissKernel k);

// The kernel poiss() uses: VIRURAZ_KERNEL if set to a kernel this processor runs (otherwise a
// message on stderr says why it is not used), else the fastest supported; chosen once.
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
