// The window's command line, parsed by the options the batch runner takes too.
#include "options/window_options.hpp"

#include "options/run_options.hpp"
#include "version.hpp"

#include <fmt/format.h>

namespace viruraz::options {

WindowCommandLine parse_window_command_line(int argc, const char* const* argv) {
    CLI::App app{"Computes the impulsively started flow past a circular cylinder in a window, "
                 "drawing it after every step. Without options the window starts as it always "
                 "has: 61 x 41 nodes, Re 100, step limit 2.",
                 "viruraz"};
    const WindowOptions d;
    RunTexts run = run_texts(d.prm, d.prm.nstep);
    LoadText load;
    ViewTexts view = view_texts(d.plot, d.view);
    bool figures = false, start = false;
    std::string steps_per_frame = "1";
    std::string threads         = std::to_string(d.threads);

    app.set_version_flag("--version", std::string(kVersion), "Print the version and exit");
    declare_run(app, run,
                {"Reynolds number (> 0); a file read with --load brings its own",
                 "Step limit of the run (Step=): it stops once the step count passes it"});
    declare_load(app, load,
                 "Read the field and the Reynolds number of this result file after the set-up, "
                 "as Open does (its counts must be --nx, --ny)");
    declare_view(app, view,
                 {"What the drawing area shows: " + plot_choices(window_plots()), "the drawing"});
    app.add_flag("--figures", figures,
                 "Show the figures panel: Cd and Cl against t and the figures of the run (St, "
                 "mean Cd, Cl amplitude; separation and bubble length when steady)");
    app.add_flag("--start", start, "Press 計算開始 once the window is shown");
    app.add_option("--steps-per-frame", steps_per_frame,
                   "Steps computed between two pictures: 1 draws every step as it is computed; "
                   "auto computes as many as fit in 1/30 s beside the window and draws 30 "
                   "pictures a second")
        ->type_name("N|auto")
        ->capture_default_str();
    declare_threads(app, threads);
    app.footer("Exit status: 2 bad options (no window is opened).");

    if (const auto status = parse_words(app, argc, argv, "viruraz"))
        return {std::nullopt, *status};
    const auto refuse = [](const std::string& why) {
        fmt::print(stderr, "viruraz: {}\n", why);
        return WindowCommandLine{std::nullopt, 2};
    };
    WindowOptions opt;
    const auto r = convert_run(run);
    if (!r)
        return refuse(r.error());
    opt.prm       = r->prm;
    opt.prm.nstep = int(r->steps);
    const auto l  = convert_load(load);
    if (!l)
        return refuse(l.error());
    opt.load     = *l;
    const auto v = convert_view(view, window_plots());
    if (!v)
        return refuse(v.error());
    opt.plot    = v->plot;
    opt.view    = v->view;
    opt.figures = figures;
    opt.start   = start;
    if (steps_per_frame == "auto") {
        opt.steps_per_frame = 0;
    } else {
        const auto n = whole_number(steps_per_frame);
        if (!n || *n < 1 || *n > kStepsPerFrameMax)
            return refuse(fmt::format("--steps-per-frame must be auto or a whole number from 1 "
                                      "to {} (it is \"{}\")",
                                      kStepsPerFrameMax, steps_per_frame));
        opt.steps_per_frame = int(*n);
    }
    const auto t = convert_threads(threads);
    if (!t)
        return refuse(t.error());
    opt.threads = *t;
    return {std::move(opt), 0};
}

} // namespace viruraz::options
