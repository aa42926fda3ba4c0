// The command line of the batch runner: what a run computes, reads and writes.
// To add an option: a field here, one add_option line and its check in options.cpp.
#pragma once

#include "analysis/probe.hpp"
#include "state/state.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace viruraz::batch {

// Exit statuses of the batch runner.
inline constexpr int kExitOk          = 0;
inline constexpr int kExitWriteFailed = 1; // the run ended but an output could not be written
inline constexpr int kExitBadInput    = 2; // bad options or --load file; nothing written
inline constexpr int kExitOverflow    = 3; // a step ended with the overflow verdict
// Ended by a signal (SIGINT, SIGTERM): 128 + the signal's number; nothing written.

inline constexpr const char* kVersion = "1.0.0";

struct Options {
    Params prm;                    // nx, ny, re, dt, gr (there is no step limit: nstep is not used)
    bool re_given   = false;       // --re was given: it wins over a loaded file's Reynolds number
    long long steps = 100;         // steps to compute
    std::filesystem::path load;    // field to continue from (empty: start from rest)
    std::filesystem::path save;    // result file of the last field (empty: not written)
    std::filesystem::path history; // CSV of every step (empty: not written)
    bool quiet = false;            // no progress display

    // Measurements (batch/measure.hpp).
    std::filesystem::path forces;     // CSV of the force coefficients of every step
    std::filesystem::path surface;    // CSV of the wall at the end: angle, Cp, wall shear
    std::filesystem::path summary;    // JSON of the run and its figures
    std::filesystem::path force_plot; // PNG chart of Cd and Cl against t
    std::vector<ProbePoint> probes;   // points whose u, v, p join the history
    bool until_steady = false;        // end once the windowed means of the forces stop changing

    // Pictures (batch/pictures.hpp).
    std::string png;               // PNG file of the plot of the last field (empty: none)
    std::string plot  = "vectors"; // vectors, isobars, grid or vorticity
    std::string scale = "4.5", xo = "3500", yo = "4000"; // the view, as the window's fields
    std::string frames;                                  // folder of numbered frames (empty: none)
    long long frame_every = 100;                         // steps between frames

    // VTK files for ParaView (batch/vtk_output.hpp).
    std::filesystem::path vtk; // folder of the grid files, their collection and the wall
    long long vtk_every = 100; // steps between grid files
};

// The options of a command line, or the exit status to end with at once: 0 after --help or
// --version (printed on stdout), kExitBadInput after a message on stderr naming the option
// and what it accepts.
struct CommandLine {
    std::optional<Options> options;
    int exit_status = kExitOk;
};
CommandLine parse_command_line(int argc, const char* const* argv);

} // namespace viruraz::batch
