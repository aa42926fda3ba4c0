// Names of the solve kernels, what this processor runs, and the choice at start-up.
#include "solver/kernel.hpp"

#include <cstdlib>
#include <fmt/format.h>

namespace viruraz {

const char* kernel_name(Kernel k) {
    switch (k) {
    case Kernel::plain:
        return "plain";
    case Kernel::scalar:
        return "scalar";
    case Kernel::avx2:
        return "avx2";
    case Kernel::avx512:
        break;
    }
    return "avx512";
}

std::optional<Kernel> kernel_from(std::string_view name) {
    for (auto k : {Kernel::plain, Kernel::scalar, Kernel::avx2, Kernel::avx512})
        if (name == kernel_name(k))
            return k;
    return std::nullopt;
}

bool kernel_supported(Kernel k) {
    switch (k) {
    case Kernel::plain:
    case Kernel::scalar:
        return true;
    case Kernel::avx2:
        return __builtin_cpu_supports("avx2");
    case Kernel::avx512:
        break;
    }
    return __builtin_cpu_supports("avx512f");
}

static Kernel choose_kernel() {
    const Kernel best     = kernel_supported(Kernel::avx512) ? Kernel::avx512
                            : kernel_supported(Kernel::avx2) ? Kernel::avx2
                                                             : Kernel::scalar;
    const char* const env = std::getenv("VIRURAZ_KERNEL");
    if (env == nullptr || *env == 0)
        return best;
    const auto k = kernel_from(env);
    if (!k)
        fmt::print(stderr,
                   "VIRURAZ_KERNEL={}: not a kernel (plain, scalar, avx2, avx512); using {}\n", env,
                   kernel_name(best));
    else if (!kernel_supported(*k))
        fmt::print(stderr, "VIRURAZ_KERNEL={}: this processor cannot run it; using {}\n", env,
                   kernel_name(best));
    else
        return *k;
    return best;
}

Kernel kernel_at_start() {
    static const Kernel chosen = choose_kernel(); // read once: the message is said once
    return chosen;
}

} // namespace viruraz
