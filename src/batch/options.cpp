// Command-line parsing with CLI11, in four steps: declare the options, parse the words, convert
// and check each value, check the options against each other. The run parameters, --load and
// the plot with its view are the options the window takes too, declared and converted by the
// shared options library.
#include "batch/options.hpp"

#include "display/plots.hpp"
#include "film/film.hpp"
#include "options/run_options.hpp"
#include "run/film_output.hpp"
#include "version.hpp"

#include <CLI/CLI.hpp>
#include <array>
#include <fmt/format.h>
#include <limits>
#include <string>

namespace viruraz::batch {

namespace {

constexpr long long kIntMax = std::numeric_limits<int>::max();

using run::kMostSweeps;

// The options as typed, before conversion, and CLI11's record of which were given.
struct Typed {
    options::RunTexts run;
    options::LoadText load;
    std::array<std::string, std::size(kOutputs)> outputs; // by kOutputs' rows
    std::vector<std::string> probes;
    options::ViewTexts view;
    options::ColourTexts colours;
    std::string frame_every, vtk_every, checkpoint_every, resume, film_every, film_fps;
    std::string pressure_sweeps, momentum_sweeps, threads;
    bool quiet = false, until_steady = false, print_defaults = false;

    CLI::Option *probe_opt = nullptr, *frame_every_opt = nullptr, *vtk_every_opt = nullptr;
    CLI::Option *checkpoint_every_opt = nullptr, *resume_opt = nullptr;
    CLI::Option *film_every_opt = nullptr, *film_fps_opt = nullptr;
    std::array<CLI::Option*, std::size(kOutputs)> output_opts{};
};

// The texts of the defaults, made from the values.
Typed default_texts() {
    const Options d;
    Typed in;
    in.run              = options::run_texts(d.prm, d.steps);
    in.view             = options::view_texts(d.plot, d.view);
    in.frame_every      = std::to_string(d.frame_every);
    in.vtk_every        = std::to_string(d.vtk_every);
    in.checkpoint_every = std::to_string(d.checkpoint_every);
    in.film_every       = std::to_string(d.film_every);
    in.film_fps         = fmt::format("{}", d.film_fps);

    // The caps of sweeps; their defaults are the window's.
    in.pressure_sweeps = std::to_string(d.pressure_sweeps);
    in.momentum_sweeps = std::to_string(d.momentum_sweeps);
    in.threads         = std::to_string(d.threads);
    return in;
}

// --print-defaults: the defaults as one JSON object, keyed by the options' names as identifiers
// (frame_every for --frame-every), each number in the shortest text that reads back to
// its value, the plot as its name. The texts are those the help shows.
void print_defaults() {
    const Typed d                                      = default_texts();
    const std::pair<const char*, std::string> values[] = {
        {"nx", d.run.nx},
        {"ny", d.run.ny},
        {"re", d.run.re},
        {"dt", d.run.dt},
        {"gr", d.run.gr},
        {"spin", d.run.spin},
        {"steps", d.run.steps},
        {"pressure_sweeps", d.pressure_sweeps},
        {"momentum_sweeps", d.momentum_sweeps},
        {"threads", d.threads},
        {"plot", '"' + d.view.plot + '"'}, // a plot's name is a word: nothing to escape
        {"scale", d.view.scale},
        {"xo", d.view.xo},
        {"yo", d.view.yo},
        {"colours", '"' + d.colours.colours + '"'},
        {"frame_every", d.frame_every},
        {"vtk_every", d.vtk_every},
        {"film_every", d.film_every},
        {"film_fps", d.film_fps},
        {"checkpoint_every", d.checkpoint_every},
    };
    std::string out;
    for (const auto& [name, text] : values)
        out += fmt::format("{}\n  \"{}\": {}", out.empty() ? "{" : ",", name, text);
    fmt::print("{}\n}}\n", out);
}

// Step 1: every option, its help and where its text goes.
void declare_options(CLI::App& app, Typed& in) {
    app.set_version_flag("--version", std::string(kVersion), "Print the version and exit");
    app.add_flag("--print-defaults", in.print_defaults,
                 "Print the defaults of the options as JSON and exit");
    options::declare_run(app, in.run,
                         {"Reynolds number (> 0); given with --load it replaces the file's",
                          "Steps to compute (0 reads, checks and writes only)"});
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
    options::declare_threads(app, in.threads);
    options::declare_load(app, in.load,
                          "Continue from this result file (its counts must be --nx, --ny; "
                          "the clock goes on from its time)");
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
    options::declare_view(app, in.view,
                          {"What --png and --frames draw: " + plot_names(), "the pictures"});
    options::declare_colours(app, in.colours, "the pictures and the film");
    in.frame_every_opt = app.add_option("--frame-every", in.frame_every, "Steps between frames")
                             ->type_name("N")
                             ->capture_default_str();
    in.vtk_every_opt = app.add_option("--vtk-every", in.vtk_every, "Steps between VTK field files")
                           ->type_name("N")
                           ->capture_default_str();
    in.film_every_opt = app.add_option("--film-every", in.film_every, "Steps between film frames")
                            ->type_name("N")
                            ->capture_default_str();
    in.film_fps_opt =
        app.add_option("--film-fps", in.film_fps,
                       fmt::format("Frames a second of the film, {} to {} (a GIF's delays are "
                                   "hundredths of a second)",
                                   film::kLeastFps, film::kMostFps))
            ->type_name("F")
            ->capture_default_str();
    in.checkpoint_every_opt =
        app.add_option("--checkpoint-every", in.checkpoint_every, "Steps between checkpoints")
            ->type_name("N")
            ->capture_default_str();
    in.resume_opt = app.add_option("--resume", in.resume,
                                   "Go on from this checkpoint, to the run's --steps in all; "
                                   "options left out are the checkpoint's, options given must "
                                   "agree with it (but --steps, --quiet and the checkpoint's own)")
                        ->type_name("FILE");
    app.footer("Exit status: 0 done; 1 an output could not be written at the end; 2 bad "
               "options, --load or --resume file (nothing written); 3 a step overflowed: the "
               "field is no number, so --save, --png and the last --vtk field and wall are not "
               "written, the summary has no steady or periodic figures, the other outputs tell "
               "the run up to the overflow (the film to its last frame before it), and the frames, "
               "VTK files and checkpoints written "
               "before it stay; 128 + the signal's number when a signal ended the run.");
}

// Step 3: each text converted to its value and checked on its own.
Result<Options> convert(const Typed& in) {
    Options opt;
    const auto run = options::convert_run(in.run);
    if (!run)
        return failure(run.error());
    opt.prm      = run->prm;
    opt.steps    = run->steps;
    opt.re_given = in.run.re_opt->count() > 0;
    for (const auto& [option, text, value] :
         {std::tuple{"--pressure-sweeps", &in.pressure_sweeps, &opt.pressure_sweeps},
          std::tuple{"--momentum-sweeps", &in.momentum_sweeps, &opt.momentum_sweeps}}) {
        const auto sweeps = options::count_option(option, *text, 1, kMostSweeps);
        if (!sweeps)
            return failure(sweeps.error());
        *value = *sweeps;
    }

    const auto threads = options::convert_threads(in.threads);
    if (!threads)
        return failure(threads.error());
    opt.threads = *threads;

    const auto load = options::convert_load(in.load);
    if (!load)
        return failure(load.error());
    opt.load = *load;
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
    const auto view = options::convert_view(in.view);
    if (!view)
        return failure(view.error());
    opt.plot           = view->plot;
    opt.view           = view->view;
    const auto colours = options::convert_colours(in.colours);
    if (!colours)
        return failure(colours.error());
    opt.colours      = colours->colours;
    opt.colour_range = colours->range;
    for (const auto& [option, text, value] :
         {std::tuple{"--frame-every", &in.frame_every, &opt.frame_every},
          std::tuple{"--vtk-every", &in.vtk_every, &opt.vtk_every},
          std::tuple{"--checkpoint-every", &in.checkpoint_every, &opt.checkpoint_every},
          std::tuple{"--film-every", &in.film_every, &opt.film_every}}) {
        const auto every = options::count_option(option, *text, 1, kIntMax);
        if (!every)
            return failure(every.error());
        *value = *every;
    }
    const auto fps = options::finite_option("--film-fps", in.film_fps);
    if (!fps)
        return failure(fps.error());
    if (!(*fps >= film::kLeastFps && *fps <= film::kMostFps))
        return failure(fmt::format("--film-fps = {} is not from {} to {} frames a second",
                                   in.film_fps, film::kLeastFps, film::kMostFps));
    opt.film_fps = *fps;
    if (in.resume_opt->count() > 0 && in.resume.empty())
        return failure("--resume needs a file name");
    opt.resume = in.resume;
    return opt;
}

// Step 4: options that need another.
std::optional<std::string> cross_check(const Typed& in, const Options& opt) {
    if (in.frame_every_opt->count() > 0 && opt.frames.empty() && opt.resume.empty())
        return "--frame-every needs --frames DIR";
    if (in.vtk_every_opt->count() > 0 && opt.vtk.empty() && opt.resume.empty())
        return "--vtk-every needs --vtk DIR";
    if (in.probe_opt->count() > 0 && opt.history.empty() && opt.resume.empty())
        return "--probe needs --history FILE: the probes' values are columns of the history";
    for (const CLI::Option* o : {in.film_every_opt, in.film_fps_opt})
        if (o->count() > 0 && opt.film.empty() && opt.resume.empty())
            return o->get_name() + " needs --film FILE";
    if (!opt.film.empty())
        if (auto why = run::FilmOutput::unusable_name(opt.film))
            return why;
    // An encoder's state is not kept in a checkpoint: a resumed run could not go on filming.
    if (!opt.film.empty() && (!opt.checkpoint.empty() || !opt.resume.empty()))
        return "--film cannot go with --checkpoint or --resume: a film cannot be continued "
               "from a checkpoint; film the run in one go, or render --frames and join them";
    if (in.checkpoint_every_opt->count() > 0 && opt.checkpoint.empty() && opt.resume.empty())
        return "--checkpoint-every needs --checkpoint FILE";
    if (!opt.resume.empty() && !opt.load.empty())
        return "--load and --resume both give the field to start from: choose one";
    return std::nullopt;
}

} // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"Computes the impulsively started flow past a circular cylinder step after "
                 "step, without a window, and writes the field and the history of the run.",
                 "viruraz-batch"};
    Typed in = default_texts();
    declare_options(app, in);
    // Step 2: the words of the command line into the texts.
    if (const auto status = options::parse_words(app, argc, argv, "viruraz-batch"))
        return {std::nullopt, *status};
    if (in.print_defaults) {
        print_defaults();
        return {std::nullopt, kExitOk};
    }

    const auto refuse = [](const std::string& why) {
        fmt::print(stderr, "viruraz-batch: {}\n", why);
        return CommandLine{std::nullopt, kExitBadInput};
    };
    Result<Options> opt = convert(in);
    if (!opt)
        return refuse(opt.error());
    if (auto why = cross_check(in, *opt))
        return refuse(*why);
    // Which options were given, for a resumed run: the others are its checkpoint's.
    for (const CLI::Option* o : app.get_options())
        if (o->count() > 0)
            opt->given.insert(o->get_name());
    return {std::move(*opt), kExitOk};
}

} // namespace viruraz::batch
