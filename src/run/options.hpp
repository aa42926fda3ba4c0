// What a run computes, reads and writes: the options of a run, whoever starts it (the batch
// runner's command line fills them). To add an option: a field here, its declaration and its
// check in src/batch/options.cpp. To add an output: a field here and a row of kOutputs (the
// help, the name checks and the clash checks read it), then the observer that writes it.
#pragma once

#include "analysis/probe.hpp"
#include "display/plots.hpp"
#include "state/params.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace viruraz::run {

// Exit statuses of a run.
inline constexpr int kExitOk          = 0;
inline constexpr int kExitWriteFailed = 1; // the run ended but an output could not be written
inline constexpr int kExitBadInput    = 2; // bad options or --load file; nothing written
inline constexpr int kExitOverflow    = 3; // a step ended with the overflow verdict
// Ended by a signal (SIGINT, SIGTERM): 128 + the signal's number; nothing written.

// Most sweeps a solve may be allowed (--pressure-sweeps, --momentum-sweeps).
inline constexpr long long kMostSweeps = 1000000;

// The options of a run; the members' initial values are the defaults of the batch runner.
struct Options {
    Params prm;                 // nx, ny, re, dt, gr (there is no step limit: nstep is not used)
    bool re_given   = false;    // --re was given: it wins over a loaded file's Reynolds number
    long long steps = 100;      // steps to compute
    std::filesystem::path load; // field to continue from (empty: start from rest)
    bool quiet = false;         // no progress display
    // Most sweeps per pressure and per momentum solve (the window's fixed caps by default).
    long long pressure_sweeps = 150;
    long long momentum_sweeps = 30;
    int threads               = 1; // threads the solve may use (options::declare_threads)

    // Outputs, each listed in kOutputs; empty when not asked for.
    std::filesystem::path save;       // result file of the last field
    std::filesystem::path history;    // CSV of every step
    std::filesystem::path forces;     // CSV of the force coefficients of every step
    std::filesystem::path surface;    // CSV of the wall at the end: angle, Cp, wall shear
    std::filesystem::path summary;    // JSON of the run and its figures
    std::filesystem::path force_plot; // PNG chart of Cd and Cl against t
    std::filesystem::path png;        // PNG file of the plot of the last field
    std::filesystem::path frames;     // folder of numbered frames

    // Measurements (run/measure.hpp).
    std::vector<ProbePoint> probes; // points whose u, v, p join the history
    bool until_steady = false;      // end once the windowed means of the forces stop changing

    // Pictures (run/pictures.hpp).
    Plot plot = Plot::vectors;               // what --png and --frames draw
    ViewParams view;                         // scale and centre of the pictures, as the window's
    ColourMap colours = ColourMap::classic;  // their colour table
    std::optional<ColourRange> colour_range; // fixed ends of their colours, or each field's own
    long long frame_every = 100;             // steps between frames

    // VTK files for ParaView (run/vtk_output.hpp).
    std::filesystem::path vtk; // folder of the field files, their collection and the wall
    long long vtk_every = 100; // steps between field files

    // A film of the run (run/film_output.hpp), drawn as the pictures are.
    std::filesystem::path film; // .mp4, .webm or .gif
    long long film_every = 10;  // steps between frames
    double film_fps      = 25;  // frames a second

    // Checkpoints (run/checkpoint.hpp).
    std::filesystem::path
        checkpoint; // written every checkpoint_every steps, at the end, on a signal
    long long checkpoint_every = 1000; // steps between checkpoints
    std::filesystem::path resume;      // checkpoint to go on from (empty: a new run)
    std::set<std::string> given;       // options given on the command line ("--re"), for resuming
};

// What an output option names: a file replaced at the end of the run, a PNG file, or a folder.
enum class OutputKind { file, png, folder };

struct OutputOption {
    const char* name;                     // "--save"
    std::filesystem::path Options::*path; // where the options keep its name
    OutputKind kind;
    const char* type_name; // FILE, FILE.png, DIR, as the help shows it
    const char* help;
};

// Every output of a run, in the order of the help. No two of them may name the same file, the
// files the folders will hold (frames, VTK files) included, nor the --load file; a clash is told
// as "<earlier> and <later> name the same file FILE".
inline constexpr OutputOption kOutputs[] = {
    {"--png", &Options::png, OutputKind::png, "FILE.png",
     "Draw the plot of the last field into a PNG file"},
    {"--history", &Options::history, OutputKind::file, "FILE",
     "Write one CSV row per step: step,t,err,verdict,pressure_sweeps,momentum_sweeps"},
    {"--save", &Options::save, OutputKind::file, "FILE",
     "Write the last field to this result file"},
    {"--forces", &Options::forces, OutputKind::file, "FILE",
     "Write one CSV row per step: step,t,cd,cl,cd_pressure,cd_friction,cl_pressure,cl_friction,"
     "cm"},
    {"--surface", &Options::surface, OutputKind::file, "FILE",
     "Write the wall at the end as CSV: angle from the rear stagnation point, Cp, wall shear, "
     "and their means over the last half of the run (at most its last 65550 steps)"},
    {"--summary", &Options::summary, OutputKind::file, "FILE",
     "Write the run and its figures (St, Cd, Cl, wake length, separation, onset) as JSON"},
    {"--force-plot", &Options::force_plot, OutputKind::png, "FILE.png",
     "Draw Cd and Cl against t into a PNG file"},
    {"--frames", &Options::frames, OutputKind::folder, "DIR",
     "Write a picture every --frame-every steps into this folder (made if missing), as "
     "frame_000100.png ..."},
    {"--vtk", &Options::vtk, OutputKind::folder, "DIR",
     "Write the field every --vtk-every steps and at the end into this folder (made if "
     "missing) as VTK files for ParaView (field_000100.vts ..., listed with their times in "
     "fields.pvd), and the wall with "
     "Cp and wall shear as wall.vtp"},
    {"--film", &Options::film, OutputKind::file, "FILE",
     "Film the plot every --film-every steps at --film-fps frames a second, as the name's "
     "extension says: .mp4 (H.264), .webm (VP9) or .gif; also a run ended early by a signal or "
     "an overflow leaves a film that plays to its last frame"},
    {"--checkpoint", &Options::checkpoint, OutputKind::file, "FILE",
     "Write everything the run needs to go on exactly into this file every --checkpoint-every "
     "steps, at the end and when a signal (INT, TERM, USR1) stops the run; --resume FILE goes "
     "on from it"},
};

} // namespace viruraz::run
