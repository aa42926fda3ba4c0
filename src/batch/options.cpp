// Command-line parsing with CLI11, in four steps: declare the options, parse the words, convert
// and check each value, check the options against each other. Numbers are taken as text and
// converted here, so that each message names the option and the range it accepts, and "." is
// the decimal separator whatever the locale.
#include "batch/options.hpp"

#include "display/plots.hpp"

#include <CLI/CLI.hpp>
#include <array>
#include <fmt/format.h>
#include <limits>
#include <string>

namespace viruraz::batch {

namespace {

constexpr long long kIntMax = std::numeric_limits<int>::max();

// Most sweeps a solve may be allowed.
constexpr long long kMostSweeps = 1000000;

// The options as typed, before conversion, and CLI11's record of which were given.
struct Typed {
    std::string nx, ny, re, dt, gr, steps, load, pressure_sweeps, momentum_sweeps;
    std::array<std::string, std::size(kOutputs)> outputs; // by kOutputs' rows
    std::vector<std::string> probes;
    std::string plot, scale, xo, yo, frame_every, vtk_every;
    bool quiet = false, until_steady = false;

    CLI::Option *re_opt = nullptr, *load_opt = nullptr, *probe_opt = nullptr,
                *frame_every_opt = nullptr, *vtk_every_opt = nullptr;
    std::array<CLI::Option*, std::size(kOutputs)> output_opts{};
};

// The texts of the defaults, made from the values.
Typed default_texts() {
    const Options d;
    Typed in;
    in.nx          = std::to_string(d.prm.nx);
    in.ny          = std::to_string(d.prm.ny);
    in.re          = shortest_text(d.prm.re);
    in.dt          = shortest_text(d.prm.dt);
    in.gr          = shortest_text(d.prm.gr);
    in.steps       = std::to_string(d.steps);
    in.plot        = std::string(plot_entry(d.plot).name);
    in.scale       = shortest_text(d.view.scale);
    in.xo          = shortest_text(d.view.xo);
    in.yo          = shortest_text(d.view.yo);
    in.frame_every = std::to_string(d.frame_every);
    in.vtk_every   = std::to_string(d.vtk_every);

    // The caps of sweeps; their defaults are the window's.
    in.pressure_sweeps = std::to_string(d.pressure_sweeps);
    in.momentum_sweeps = std::to_string(d.momentum_sweeps);
    return in;
}

// Step 1: every option, its help and where its text goes.
void declare_options(CLI::App& app, Typed& in) {
    app.set_version_flag("--version", std::string(kVersion), "Print the version and exit");
    app.add_option("--nx", in.nx, fmt::format("Nodes around the cylinder, {}..{}", kNxMin, kNxMax))
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--ny", in.ny,
                   fmt::format("Rings from the wall outward, {}..{}", kNyMin, kNyMax))
        ->type_name("N")
        ->capture_default_str();
    in.re_opt = app.add_option("--re", in.re,
                               "Reynolds number (> 0); given with --load it replaces the file's")
                    ->type_name("R")
                    ->capture_default_str();
    app.add_option("--dt", in.dt, "Time step (> 0)")->type_name("DT")->capture_default_str();
    app.add_option("--gr", in.gr, "Growth ratio of the radial grid spacing (> 0)")
        ->type_name("G")
        ->capture_default_str();
    app.add_option("--steps", in.steps, "Steps to compute (0 reads, checks and writes only)")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--pressure-sweeps", in.pressure_sweeps,
                   fmt::format("Most sweeps per pressure solve, 1..{}; more converge a large "
                               "grid",
                               kMostSweeps))
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--momentum-sweeps", in.momentum_sweeps,
                   fmt::format("Most sweeps per momentum solve, 1..{}", kMostSweeps))
        ->type_name("N")
        ->capture_default_str();
    in.load_opt = app.add_option("--load", in.load,
                                 "Continue from this result file (its counts must be --nx, --ny; "
                                 "the clock goes on from its time)")
                      ->type_name("FILE");
    app.add_flag("--quiet", in.quiet, "No progress display (the summary line stays)");
    in.probe_opt =
        app.add_option("--probe", in.probes,
                       "Add u, v, p at the point X,Y to the history, three columns named after "
                       "it (repeatable; needs --history)")
            ->type_name("X,Y")
            ->allow_extra_args(false);
    app.add_flag("--until-steady", in.until_steady,
                 "End the run once the means of Cd and Cl over the last 10 time units differ "
                 "from the 10 before by at most 1e-4 (and the wake length by 1e-3); --steps "
                 "stays the limit");
    for (std::size_t k = 0; k < std::size(kOutputs); ++k)
        in.output_opts[k] = app.add_option(kOutputs[k].name, in.outputs[k], kOutputs[k].help)
                                ->type_name(kOutputs[k].type_name);
    app.add_option("--plot", in.plot, "What --png and --frames draw: " + plot_names())
        ->type_name("KIND")
        ->capture_default_str();
    app.add_option("--scale", in.scale, "Zoom of the pictures (1 fits the whole grid)")
        ->type_name("S")
        ->capture_default_str();
    app.add_option("--xo", in.xo, "Horizontal position of the cylinder in the pictures, twips")
        ->type_name("X")
        ->capture_default_str();
    app.add_option("--yo", in.yo, "Vertical position of the cylinder in the pictures, twips")
        ->type_name("Y")
        ->capture_default_str();
    in.frame_every_opt = app.add_option("--frame-every", in.frame_every, "Steps between frames")
                             ->type_name("N")
                             ->capture_default_str();
    in.vtk_every_opt = app.add_option("--vtk-every", in.vtk_every, "Steps between VTK field files")
                           ->type_name("N")
                           ->capture_default_str();
    app.footer("Exit status: 0 done; 1 an output could not be written at the end; 2 bad "
               "options or --load file (nothing written); 3 a step overflowed (--save not "
               "written).");
}

// Step 2: the words of the command line into the texts. The exit status when the program ends
// here: 0 after --help or --version, kExitBadInput after a message on stderr.
std::optional<int> parse_words(CLI::App& app, int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) { // --help or --version
            app.exit(e);
            return kExitOk;
        }
        fmt::print(stderr, "viruraz-batch: {}\nRun viruraz-batch --help for the options.\n",
                   e.what());
        return kExitBadInput;
    }
    return std::nullopt;
}

// The count an option gives.
Result<long long> count_option(const char* option, const std::string& text, long long lo,
                               long long hi) {
    const auto value = whole_number(text);
    if (!value || *value < lo || *value > hi)
        return failure(not_a_count(option, lo, hi, "\"" + text + "\""));
    return *value;
}

// The positive number an option gives.
Result<double> positive_option(const char* option, const std::string& text) {
    const auto value = decimal_number(text);
    if (!value || !(*value > 0))
        return failure(fmt::format("{} (it is \"{}\")", not_positive(option), text));
    return *value;
}

// The finite number an option gives.
Result<double> finite_option(const char* option, const std::string& text) {
    const auto value = decimal_number(text);
    if (!value)
        return failure(fmt::format("{} must be a finite number (it is \"{}\")", option, text));
    return *value;
}

// Step 3: each text converted to its value and checked on its own.
Result<Options> convert(const Typed& in) {
    Options opt;
    const auto nx = count_option("--nx", in.nx, kNxMin, kNxMax);
    if (!nx)
        return failure(nx.error());
    opt.prm.nx    = int(*nx);
    const auto ny = count_option("--ny", in.ny, kNyMin, kNyMax);
    if (!ny)
        return failure(ny.error());
    opt.prm.ny = int(*ny);
    for (const auto& [option, text, value] :
         {std::tuple{"--re", &in.re, &opt.prm.re}, std::tuple{"--dt", &in.dt, &opt.prm.dt},
          std::tuple{"--gr", &in.gr, &opt.prm.gr}}) {
        const auto number = positive_option(option, *text);
        if (!number)
            return failure(number.error());
        *value = *number;
    }
    const auto steps = count_option("--steps", in.steps, 0, kIntMax);
    if (!steps)
        return failure(steps.error());
    opt.steps = *steps;
    for (const auto& [option, text, value] :
         {std::tuple{"--pressure-sweeps", &in.pressure_sweeps, &opt.pressure_sweeps},
          std::tuple{"--momentum-sweeps", &in.momentum_sweeps, &opt.momentum_sweeps}}) {
        const auto sweeps = count_option(option, *text, 1, kMostSweeps);
        if (!sweeps)
            return failure(sweeps.error());
        *value = *sweeps;
    }
    // The state's own check, the last word on what a run accepts.
    if (auto why = invalid_params(opt.prm))
        return failure("--" + *why);
    opt.re_given = in.re_opt->count() > 0;

    if (in.load_opt->count() > 0 && in.load.empty())
        return failure("--load needs a file name");
    opt.load = in.load;
    for (std::size_t k = 0; k < std::size(kOutputs); ++k) {
        const OutputOption& out = kOutputs[k];
        if (in.output_opts[k]->count() > 0 && in.outputs[k].empty())
            return failure(
                fmt::format("{} needs {}", out.name,
                            out.kind == OutputKind::folder ? "a folder" : "a file name"));
        opt.*out.path = in.outputs[k];
    }
    opt.quiet        = in.quiet;
    opt.until_steady = in.until_steady;

    for (const std::string& text : in.probes) {
        auto point = probe_point(text);
        if (!point)
            return failure("--" + point.error());
        opt.probes.push_back(std::move(*point));
    }
    if (const auto plot = plot_named(in.plot))
        opt.plot = *plot;
    else
        return failure(
            fmt::format("--plot: unknown plot \"{}\": expected {}", in.plot, plot_names()));
    for (const auto& [option, text, value] :
         {std::tuple{"--scale", &in.scale, &opt.view.scale},
          std::tuple{"--xo", &in.xo, &opt.view.xo}, std::tuple{"--yo", &in.yo, &opt.view.yo}}) {
        const auto number = finite_option(option, *text);
        if (!number)
            return failure(number.error());
        *value = *number;
    }
    for (const auto& [option, text, value] :
         {std::tuple{"--frame-every", &in.frame_every, &opt.frame_every},
          std::tuple{"--vtk-every", &in.vtk_every, &opt.vtk_every}}) {
        const auto every = count_option(option, *text, 1, kIntMax);
        if (!every)
            return failure(every.error());
        *value = *every;
    }
    return opt;
}

// Step 4: options that need another.
std::optional<std::string> cross_check(const Typed& in, const Options& opt) {
    if (in.frame_every_opt->count() > 0 && opt.frames.empty())
        return "--frame-every needs --frames DIR";
    if (in.vtk_every_opt->count() > 0 && opt.vtk.empty())
        return "--vtk-every needs --vtk DIR";
    if (in.probe_opt->count() > 0 && opt.history.empty())
        return "--probe needs --history FILE: the probes' values are columns of the history";
    return std::nullopt;
}

} // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"Computes the impulsively started flow past a circular cylinder step after "
                 "step, without a window, and writes the field and the history of the run.",
                 "viruraz-batch"};
    Typed in = default_texts();
    declare_options(app, in);
    if (const auto status = parse_words(app, argc, argv))
        return {std::nullopt, *status};

    const auto refuse = [](const std::string& why) {
        fmt::print(stderr, "viruraz-batch: {}\n", why);
        return CommandLine{std::nullopt, kExitBadInput};
    };
    Result<Options> opt = convert(in);
    if (!opt)
        return refuse(opt.error());
    if (auto why = cross_check(in, *opt))
        return refuse(*why);
    return {std::move(*opt), kExitOk};
}

} // namespace viruraz::batch
