// Command-line parsing with CLI11. Numbers are taken as text and converted here, so that each
// message names the option and the range it accepts, and "." is the decimal separator
// whatever the locale.
#include "batch/options.hpp"

#include "batch/pictures.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <string>
#include <string_view>

namespace viruraz::batch {

namespace {

// A whole decimal number with an optional sign and nothing else.
std::optional<long long> whole_number(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    long long value      = 0;
    const char* last     = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), last, value);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return value;
}

// A finite decimal number ("." as separator, optional exponent) and nothing else.
std::optional<double> finite_number(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value         = 0;
    const char* last     = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), last, value, std::chars_format::general);
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The count an option gives, or why it cannot be used.
std::optional<std::string> take_count(const char* option, const std::string& text, long long lo,
                                      long long hi, long long& out) {
    const auto value = whole_number(text);
    if (!value || *value < lo || *value > hi)
        return fmt::format("{} must be a whole number from {} to {} (it is \"{}\")", option, lo, hi,
                           text);
    out = *value;
    return std::nullopt;
}

// The positive number an option gives, or why it cannot be used.
std::optional<std::string> take_positive(const char* option, const std::string& text, double& out) {
    const auto value = finite_number(text);
    if (!value || !(*value > 0))
        return fmt::format("{} must be a finite number greater than 0 (it is \"{}\")", option,
                           text);
    out = *value;
    return std::nullopt;
}

} // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"Computes the impulsively started flow past a circular cylinder step after "
                 "step, without a window, and writes the field and the history of the run.",
                 "viruraz-batch"};
    app.set_version_flag("--version", std::string(kVersion), "Print the version and exit");

    Options opt;
    // The numbers as typed; converted and checked below.
    std::string nx = "61", ny = "41", re = "100", dt = "0.01", gr = "1.155", steps = "100";
    std::string load, save, history;
    app.add_option("--nx", nx, "Nodes around the cylinder, 4..299")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--ny", ny, "Rings from the wall outward, 4..500")
        ->type_name("N")
        ->capture_default_str();
    CLI::Option* re_opt =
        app.add_option("--re", re,
                       "Reynolds number (> 0); given with --load it replaces the file's")
            ->type_name("R")
            ->capture_default_str();
    app.add_option("--dt", dt, "Time step (> 0)")->type_name("DT")->capture_default_str();
    app.add_option("--gr", gr, "Growth ratio of the radial grid spacing (> 0)")
        ->type_name("G")
        ->capture_default_str();
    app.add_option("--steps", steps, "Steps to compute (0 reads, checks and writes only)")
        ->type_name("N")
        ->capture_default_str();
    CLI::Option* load_opt =
        app.add_option("--load", load,
                       "Continue from this result file (its counts must be --nx, --ny; "
                       "the clock goes on from its time)")
            ->type_name("FILE");
    CLI::Option* save_opt =
        app.add_option("--save", save, "Write the last field to this result file")
            ->type_name("FILE");
    CLI::Option* history_opt =
        app.add_option("--history", history,
                       "Write one CSV row per step: step,t,err,verdict,pressure_sweeps,"
                       "momentum_sweeps")
            ->type_name("FILE");
    app.add_flag("--quiet", opt.quiet, "No progress display (the summary line stays)");
    std::string forces, surface, summary, force_plot;
    std::vector<std::string> probes;
    CLI::Option* forces_opt =
        app.add_option("--forces", forces,
                       "Write one CSV row per step: step,t,cd,cl,cd_pressure,cd_friction,"
                       "cl_pressure,cl_friction")
            ->type_name("FILE");
    CLI::Option* probe_opt =
        app.add_option("--probe", probes,
                       "Add u, v, p at the point X,Y to the history, three columns named after "
                       "it (repeatable; needs --history)")
            ->type_name("X,Y")
            ->allow_extra_args(false);
    CLI::Option* surface_opt =
        app.add_option("--surface", surface,
                       "Write the wall at the end as CSV: angle from the rear stagnation point, "
                       "Cp, wall shear, and their means over the last half of the run")
            ->type_name("FILE");
    CLI::Option* summary_opt =
        app.add_option("--summary", summary,
                       "Write the run and its figures (St, Cd, Cl, wake length, separation, "
                       "onset) as JSON")
            ->type_name("FILE");
    CLI::Option* force_plot_opt =
        app.add_option("--force-plot", force_plot, "Draw Cd and Cl against t into a PNG file")
            ->type_name("FILE.png");
    app.add_flag("--until-steady", opt.until_steady,
                 "End the run once the means of Cd and Cl over the last 10 time units differ "
                 "from the 10 before by at most 1e-4 (and the wake length by 1e-3); --steps "
                 "stays the limit");
    std::string png, plot = "vectors", scale = "4.5", xo = "3500", yo = "4000", frames,
                     frame_every = "100";
    CLI::Option* png_opt =
        app.add_option("--png", png, "Draw the plot of the last field into a PNG file")
            ->type_name("FILE.png");
    app.add_option("--plot", plot,
                   "What --png and --frames draw: vectors, isobars, grid or "
                   "vorticity")
        ->type_name("KIND")
        ->capture_default_str();
    app.add_option("--scale", scale, "Zoom of the pictures (1 fits the whole grid)")
        ->type_name("S")
        ->capture_default_str();
    app.add_option("--xo", xo, "Horizontal position of the cylinder in the pictures, twips")
        ->type_name("X")
        ->capture_default_str();
    app.add_option("--yo", yo, "Vertical position of the cylinder in the pictures, twips")
        ->type_name("Y")
        ->capture_default_str();
    CLI::Option* frames_opt =
        app.add_option("--frames", frames,
                       "Write a picture every --frame-every steps into this folder, as "
                       "frame_000100.png ...")
            ->type_name("DIR");
    CLI::Option* frame_every_opt =
        app.add_option("--frame-every", frame_every, "Steps between frames")
            ->type_name("N")
            ->capture_default_str();
    std::string vtk, vtk_every = "100";
    CLI::Option* vtk_opt =
        app.add_option("--vtk", vtk,
                       "Write the field every --vtk-every steps and at the end into this folder "
                       "as VTK files for ParaView (field_000100.vts ..., listed with their times "
                       "in fields.pvd), and the wall with Cp and wall shear as wall.vtp")
            ->type_name("DIR");
    CLI::Option* vtk_every_opt =
        app.add_option("--vtk-every", vtk_every, "Steps between VTK field files")
            ->type_name("N")
            ->capture_default_str();
    app.footer("Exit status: 0 done; 1 an output could not be written at the end; 2 bad "
               "options or --load file (nothing written); 3 a step overflowed (--save not "
               "written).");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) { // --help or --version
            app.exit(e);
            return {std::nullopt, kExitOk};
        }
        fmt::print(stderr, "viruraz-batch: {}\nRun viruraz-batch --help for the options.\n",
                   e.what());
        return {std::nullopt, kExitBadInput};
    }

    const auto refuse = [](const std::string& why) {
        fmt::print(stderr, "viruraz-batch: {}\n", why);
        return CommandLine{std::nullopt, kExitBadInput};
    };
    long long count = 0;
    if (auto why = take_count("--nx", nx, kNxMin, kNxMax, count))
        return refuse(*why);
    opt.prm.nx = int(count);
    if (auto why = take_count("--ny", ny, kNyMin, kNyMax, count))
        return refuse(*why);
    opt.prm.ny = int(count);
    if (auto why = take_positive("--re", re, opt.prm.re))
        return refuse(*why);
    if (auto why = take_positive("--dt", dt, opt.prm.dt))
        return refuse(*why);
    if (auto why = take_positive("--gr", gr, opt.prm.gr))
        return refuse(*why);
    if (auto why = take_count("--steps", steps, 0, std::numeric_limits<int>::max(), opt.steps))
        return refuse(*why);
    // The state's own check, the last word on what a run accepts.
    if (auto why = invalid_params(opt.prm))
        return refuse("--" + *why);
    opt.re_given = re_opt->count() > 0;

    const std::pair<CLI::Option*, const std::string*> files[] = {{load_opt, &load},
                                                                 {save_opt, &save},
                                                                 {history_opt, &history},
                                                                 {forces_opt, &forces},
                                                                 {surface_opt, &surface},
                                                                 {summary_opt, &summary},
                                                                 {force_plot_opt, &force_plot}};
    for (const auto& [option, name] : files)
        if (option->count() > 0 && name->empty())
            return refuse(option->get_name() + " needs a file name");
    opt.load    = load;
    opt.save    = save;
    opt.history = history;

    opt.forces     = forces;
    opt.surface    = surface;
    opt.summary    = summary;
    opt.force_plot = force_plot;
#ifndef VIRURAZ_FORCE_CHART
    if (force_plot_opt->count() > 0)
        return refuse("--force-plot needs Qt Charts, which this build was made without");
#endif
    for (const std::string& text : probes) {
        try {
            opt.probes.push_back(probe_point(text));
        } catch (const ProbeError& e) {
            return refuse(std::string("--") + e.what());
        }
    }
    std::string why;
    if (!parse_picture(plot, why))
        return refuse("--plot: " + why);
    opt.plot = plot;
    for (const auto& [name, text] :
         {std::pair{"--scale", &scale}, std::pair{"--xo", &xo}, std::pair{"--yo", &yo}}) {
        if (!finite_number(*text))
            return refuse(fmt::format("{} must be a finite number (it is \"{}\")", name, *text));
    }
    opt.scale = scale;
    opt.xo    = xo;
    opt.yo    = yo;
    if (png_opt->count() > 0 && png.empty())
        return refuse("--png needs a file name");
    if (frames_opt->count() > 0 && frames.empty())
        return refuse("--frames needs a folder");
    if (auto bad = take_count("--frame-every", frame_every, 1, std::numeric_limits<int>::max(),
                              opt.frame_every))
        return refuse(*bad);
    if (frame_every_opt->count() > 0 && frames.empty())
        return refuse("--frame-every needs --frames DIR");
    opt.png    = png;
    opt.frames = frames;
    if (vtk_opt->count() > 0 && vtk.empty())
        return refuse("--vtk needs a folder");
    if (auto bad =
            take_count("--vtk-every", vtk_every, 1, std::numeric_limits<int>::max(), opt.vtk_every))
        return refuse(*bad);
    if (vtk_every_opt->count() > 0 && vtk.empty())
        return refuse("--vtk-every needs --vtk DIR");
    opt.vtk = vtk;

    if (probe_opt->count() > 0 && history.empty())
        return refuse("--probe needs --history FILE: the probes' values are columns of the "
                      "history");
    return {opt, kExitOk};
}

} // namespace viruraz::batch
