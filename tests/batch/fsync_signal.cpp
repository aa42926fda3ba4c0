// Preloaded into a run of viruraz-batch: at the program's first fsync, which only the writing
// of its outputs makes, the process sends itself the signal named by VIRURAZ_TEST_SIGNAL and
// then syncs as asked. A signal that comes while the outputs are being written, on cue.
#include <cstdlib>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

extern "C" int fsync(int fd) {
    static bool sent = false;
    if (!sent) {
        sent = true;
        if (const char* number = std::getenv("VIRURAZ_TEST_SIGNAL"))
            ::kill(::getpid(), std::atoi(number));
    }
    using Fsync     = int (*)(int);
    const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}
