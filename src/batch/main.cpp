// viruraz-batch: the flow past the cylinder computed without a window.
#include "batch/options.hpp"
#include "run/run.hpp"

#include <csignal>
#include <exception>
#include <fmt/format.h>
#include <string>
#include <unistd.h>

namespace {

// A signal handler can reach nothing but a flag of static storage: this one, which the run
// reads after every step.
volatile std::sig_atomic_t g_signal = 0;

extern "C" void on_signal(int sig) { g_signal = sig; }

} // namespace

int main(int argc, char** argv) {
    try {
        const auto cl = viruraz::batch::parse_command_line(argc, argv);
        if (!cl.options)
            return cl.exit_status;
        // The first SIGINT or SIGTERM ends the run after its current step, with no output
        // half-written; a second one ends the program at once.
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sa.sa_flags   = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        // Slurm's early warning before a time limit (sbatch --signal=B:USR1@...): the run ends
        // as on SIGTERM, with its --checkpoint written.
        sigaction(SIGUSR1, &sa, nullptr);
        // A file grown beyond the size limit (ulimit -f) is a write error of that output,
        // told and cleaned up as any other, not the end of the program.
        std::signal(SIGXFSZ, SIG_IGN);
        const viruraz::run::Front front{
            [](const std::string& text) { fmt::print(stderr, "viruraz-batch: {}\n", text); },
            stderr, ::isatty(STDERR_FILENO) == 1, "viruraz-batch: "};
        return viruraz::run::execute(*cl.options, front, &g_signal);
    } catch (const std::exception& e) {
        fmt::print(stderr, "viruraz-batch: {}\n", e.what());
        return viruraz::run::kExitWriteFailed;
    }
}
