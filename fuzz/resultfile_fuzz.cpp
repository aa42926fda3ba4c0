// libFuzzer target for the result-file reader. The oracle: a refused input is named by the
// file's name and, where a line is named, one that exists in it, and it leaves every byte of
// the state as it was; an accepted input changes only u, v, p of the nodes 1..ny × 1..nx and
// the Reynolds number with its reciprocal, and every value it brings is finite.
#include "resultfile/resultfile.hpp"
#include "state/state.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using viruraz::State;

constexpr int kNx = 4, kNy = 4; // the grid of the seeds

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "oracle: %s: %s\n", what, detail.c_str());
    std::abort();
}

// Lines of the input as the reader counts them: CR, LF and CR LF each end one.
long lines_in(const std::uint8_t* data, std::size_t size) {
    long lines = 1;
    for (std::size_t k = 0; k < size; ++k)
        if (data[k] == '\r' || (data[k] == '\n' && (k == 0 || data[k - 1] != '\r')))
            ++lines;
    return lines;
}

struct Fixture {
    std::unique_ptr<State> s      = std::make_unique<State>();
    std::unique_ptr<State> before = std::make_unique<State>();
    int fd                        = -1;
    std::string path;

    Fixture() {
        viruraz::Params prm;
        prm.nx = kNx;
        prm.ny = kNy;
        viruraz::setup(*s, prm);
        for (int i = 0; i <= kNy + 1; ++i)
            for (int j = 0; j <= kNx + 1; ++j) {
                s->u(i, j) = 1 + 0.25 * i;
                s->v(i, j) = -0.5 * j;
                s->p(i, j) = i * j;
            }
        std::memcpy(static_cast<void*>(before.get()), s.get(), sizeof(State));
        fd   = ::memfd_create("result-file", 0);
        path = "/proc/self/fd/" + std::to_string(fd);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The state is a large block of fixed arrays: it is copied once, and after each input put
    // back where the file may change it, so that one comparison per input checks it whole.
    static Fixture fx;
    State& s = *fx.s;
    if (::ftruncate(fx.fd, 0) != 0 || ::pwrite(fx.fd, data, size, 0) != ssize_t(size))
        std::abort();

    const auto read = viruraz::read_result(s, fx.path);
    if (!read.ok()) {
        const std::string& why = read.error();
        if (why.rfind(fx.path + ": ", 0) != 0)
            fault("the refusal does not begin with the file's name", why);
        const std::string at = fx.path + ": line ";
        if (why.rfind(at, 0) == 0) {
            const long line = std::strtol(why.c_str() + at.size(), nullptr, 10);
            if (line < 1 || line > lines_in(data, size))
                fault("the refusal names a line the file does not have", why);
        }
        if (std::memcmp(fx.before.get(), &s, sizeof(State)) != 0)
            fault("a refused file changed the state", why);
        return 0;
    }
    if (!std::isfinite(*read) || !std::isfinite(s.re) || !(s.re > 0) || !std::isfinite(s.rei))
        fault("an accepted file brought a value that is not finite", "t, re or 1/re");
    // Put back what the file may change; then nothing may differ.
    for (int i = 1; i <= kNy; ++i)
        for (int j = 1; j <= kNx; ++j) {
            for (const double x : {s.u(i, j), s.v(i, j), s.p(i, j)})
                if (!std::isfinite(x))
                    fault("an accepted file brought a value that is not finite", "u, v or p");
            s.u(i, j) = fx.before->u(i, j);
            s.v(i, j) = fx.before->v(i, j);
            s.p(i, j) = fx.before->p(i, j);
        }
    s.re  = fx.before->re;
    s.rei = fx.before->rei;
    if (std::memcmp(fx.before.get(), &s, sizeof(State)) != 0)
        fault("an accepted file changed more than the nodes and the Reynolds number", "");
    return 0;
}
