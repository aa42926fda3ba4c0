// The command line of the batch runner: the options of a run (run/options.hpp) from the words
// a user types, converted and checked.
#pragma once

#include "run/options.hpp"

#include <optional>

namespace viruraz::batch {

using run::kExitBadInput;
using run::kExitOk;
using run::kOutputs;
using run::Options;
using run::OutputKind;
using run::OutputOption;

// The options of a command line, or the exit status to end with at once: 0 after --help or
// --version (printed on stdout), kExitBadInput after a message on stderr naming the option
// and what it accepts.
struct CommandLine {
    std::optional<Options> options;
    int exit_status = kExitOk;
};
CommandLine parse_command_line(int argc, const char* const* argv);

} // namespace viruraz::batch
