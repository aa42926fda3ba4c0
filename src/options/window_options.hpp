// The command line of the window: the run parameters, the plot and its view it starts with,
// a result file to read after the set-up, the figures panel, and the start of the run.
#pragma once

#include "display/plots.hpp"
#include "state/params.hpp"

#include <optional>
#include <string>

namespace viruraz::options {

// Most steps per frame a command line or the figures panel may ask for.
inline constexpr int kStepsPerFrameMax = 100000;

// What the window starts with; the members' initial values are those of a start without
// arguments, so that one is unchanged.
struct WindowOptions {
    Params prm;                // the run fields' values; nstep is the step limit (--steps)
    ViewParams view;           // Scale, Xo, Yo
    Plot plot = Plot::vectors; // vectors, isobars, vorticity or dye
    std::string load;          // a result file read after the set-up (empty: none)
    bool figures = false;      // show the figures panel
    bool start   = false;      // press the start button once the window is shown
    // Steps computed between two pictures: 1 draws every step as it is computed, on the
    // window's thread; 0 (auto) as many as fit in a frame of 1/30 s, on a thread of their own.
    int steps_per_frame = 1;
    int threads         = 1; // threads the solve may use (declare_threads)
};

// The options of a command line, or the exit status to end with at once: 0 after --help or
// --version (printed on stdout), 2 after a one-line message on stderr naming the option and
// what it accepts.
struct WindowCommandLine {
    std::optional<WindowOptions> options;
    int exit_status = 0;
};
WindowCommandLine parse_window_command_line(int argc, const char* const* argv);

} // namespace viruraz::options
