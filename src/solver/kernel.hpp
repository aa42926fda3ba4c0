// The ways of making a solve, all with the same bits, differing in speed: plain (the formulas in
// the order they read, the reference of the others), scalar (the fast twin, one node at a time),
// avx2 and avx512 (the fast twin, 4 or 8 nodes an instruction). The pressure and the momentum solve
// each take the fastest the processor has unless the environment variable VIRURAZ_KERNEL names
// one, for tests and measurements (docs/method.md, "The wavefront twin of the pressure sweep" and
// "The momentum kernels and threads").
#pragma once

#include <optional>
#include <string_view>

namespace viruraz {

enum class Kernel { plain, scalar, avx2, avx512 };

const char* kernel_name(Kernel k); // "plain", "scalar", "avx2", "avx512"
std::optional<Kernel> kernel_from(std::string_view name);

// Whether this processor can run the kernel.
bool kernel_supported(Kernel k);

// The kernel a solve starts with: VIRURAZ_KERNEL if set to a kernel this processor runs
// (otherwise a message on stderr, once, says why it is not used), else the fastest supported.
Kernel kernel_at_start();

} // namespace viruraz
