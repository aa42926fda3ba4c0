// The batch run in its order: check the outputs can be written, set-up with the options,
// grid, vtrans; the field of --load (its clock and, unless --re is given, its Reynolds
// number); the steps; the end-of-run hooks (history, saved field); the summary line.
#include "batch/run.hpp"

#include "batch/measure.hpp"
#include "batch/observers.hpp"
#include "batch/pictures.hpp"
#include "batch/vtk_output.hpp"
#include "render/plot_png.hpp"
#include "resultfile/replacing_file.hpp"
#include "resultfile/resultfile.hpp"
#include "solver/start.hpp"
#include "vtk/vtk_files.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <limits>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace viruraz::batch {

namespace fs = std::filesystem;

RunOutcome run_steps(State& s, long long steps, std::span<RunObserver* const> observers,
                     const SignalFlag* signal) {
    using Clock      = std::chrono::steady_clock;
    const auto start = Clock::now();
    RunOutcome outcome;
    for (RunObserver* o : observers)
        o->on_start(s, steps);
    for (long long k = 1; k <= steps; ++k) {
        const StepRecord r{k, advance(s)};
        outcome.steps_done      = k;
        outcome.last            = r.report;
        const bool pressure_cap = r.report.itp >= s.itpmax, momentum_cap = r.report.itv >= s.itvmax;
        outcome.pressure_caps += pressure_cap ? 1 : 0;
        outcome.momentum_caps += momentum_cap ? 1 : 0;
        if (pressure_cap || momentum_cap) {
            outcome.last_cap_step = k;
            outcome.last_cap_t    = s.t;
        }
        bool stop = false;
        for (RunObserver* o : observers)
            stop = (o->on_step(s, r) == StepAction::stop) || stop;
        if (r.report.verdict == Verdict::overflow) {
            outcome.overflow = true;
            break;
        }
        if (signal != nullptr && *signal != 0) {
            outcome.signal = *signal;
            break;
        }
        if (stop) {
            outcome.stopped = true;
            break;
        }
    }
    outcome.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}

std::vector<std::string> end_run(const State& s, const RunOutcome& outcome,
                                 std::span<RunObserver* const> observers) {
    std::vector<std::string> errors;
    for (RunObserver* o : observers)
        if (auto error = o->on_end(s, outcome))
            errors.push_back(std::move(*error));
    return errors;
}

namespace {

void say(const std::string& text) { fmt::print(stderr, "viruraz-batch: {}\n", text); }

// Whether two names denote one file, existing or not.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec);
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return ca == cb;
}

// Why the output files cannot be written, found before anything is computed, or nothing.
std::optional<std::string> outputs_unwritable(const Options& opt) {
    // Every output a file of its own, none of them the --load file; folders are not compared.
    std::vector<const OutputOption*> files;
    for (const OutputOption& out : kOutputs)
        if (out.kind != OutputKind::folder && !(opt.*out.path).empty())
            files.push_back(&out);
    // Each a name a finished file can be given: no device, FIFO or socket, no name too long.
    for (const OutputOption* out : files)
        if (auto why = ReplacingFile::unusable_target(opt.*out->path))
            return fmt::format("cannot write {} {}", out->name, *why);
    for (std::size_t a = 0; a < files.size(); ++a) {
        const fs::path& path = opt.*files[a]->path;
        if (!opt.load.empty() && same_file(path, opt.load))
            return fmt::format("{} names the --load file, which it would overwrite",
                               files[a]->name);
        for (std::size_t b = a + 1; b < files.size(); ++b)
            if (same_file(path, opt.*files[b]->path))
                return fmt::format("{} and {} name the same file", files[a]->name, files[b]->name);
    }
    // The files of the folder outputs that the run will write, where they exist already.
    const auto step_of = [](const std::string& name, std::string_view head,
                            std::string_view tail) -> long long {
        if (name.size() <= head.size() + tail.size() || !name.starts_with(head)
            || !name.ends_with(tail))
            return 0;
        const std::string digits =
            name.substr(head.size(), name.size() - head.size() - tail.size());
        if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::stoll(digits);
    };
    const auto written = [&](const fs::path& folder, const auto& will_write) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (will_write(name))
                if (auto why = ReplacingFile::unusable_target(folder / name))
                    return std::optional<std::string>(why);
        }
        return std::optional<std::string>();
    };
    // Frames at every multiple of --frame-every; VTK fields also at the last step.
    const auto in_run = [&](long long k, long long every, bool last_too) {
        return k >= 1 && k <= opt.steps && (k % every == 0 || (last_too && k == opt.steps));
    };
    if (!opt.frames.empty())
        if (auto why = written(opt.frames, [&](const std::string& name) {
                const long long k = step_of(name, "frame_", ".png");
                return in_run(k, opt.frame_every, false) && name == frame_path("", k);
            }))
            return "cannot write --frames " + *why;
    if (!opt.vtk.empty())
        if (auto why = written(opt.vtk, [&](const std::string& name) {
                const long long k = step_of(name, "field_", ".vts");
                return name == "fields.pvd" || name == "wall.vtp"
                       || (in_run(k, opt.vtk_every, true) && name == vtk::field_file_name(k));
            }))
            return "cannot write --vtk " + *why;
    if (!opt.save.empty()) {
        const auto probe = ReplacingFile::create(opt.save); // made and dropped again at once
        if (!probe)
            return "cannot write --save " + probe.error();
    }
    return std::nullopt;
}

std::string summary_line(const State& s, const RunOutcome& outcome) {
    std::string line = fmt::format("{} step{}, t = {}", outcome.steps_done,
                                   outcome.steps_done == 1 ? "" : "s", time_text(s.t));
    if (outcome.last)
        line += fmt::format(", err = {:.6g}, {}", outcome.last->err,
                            verdict_name(outcome.last->verdict));
    if (outcome.steps_done > 0)
        line += fmt::format(", sweep caps: pressure {}, momentum {}", outcome.pressure_caps,
                            outcome.momentum_caps);
    line += fmt::format(", {:.2f} s wall", outcome.wall_seconds);
    if (outcome.steps_done > 0 && outcome.wall_seconds > 0)
        line += fmt::format(" ({:.0f} steps/s)", double(outcome.steps_done) / outcome.wall_seconds);
    return line;
}

// Past the impulsive start (over by t = 5 on the default grid), in the last tenth of a run,
// a solve stopped at its cap of sweeps means the figures are not trustworthy.
constexpr double kStartTransient = 5;

std::optional<std::string> sweep_cap_warning(const RunOutcome& outcome, const Options& opt) {
    const long long tenth = std::max(1LL, outcome.steps_done / 10);
    if (outcome.last_cap_step == 0 || outcome.last_cap_step <= outcome.steps_done - tenth
        || outcome.last_cap_t < kStartTransient)
        return std::nullopt;
    return fmt::format(
        "warning: the pressure or momentum solve still stopped at its cap of sweeps in the last "
        "tenth of the run (step {}, t = {}): the field and its figures are not trustworthy; "
        "raise --pressure-sweeps (now {}) or --momentum-sweeps (now {})",
        outcome.last_cap_step, time_text(outcome.last_cap_t), opt.pressure_sweeps,
        opt.momentum_sweeps);
}

} // namespace

int run_batch(const Options& opt, const SignalFlag* signal) {
    if (auto why = outputs_unwritable(opt)) {
        say(*why + "; nothing computed");
        return kExitBadInput;
    }
    Result<Measure> measure = Measure::open(opt);
    if (!measure) {
        say(measure.error() + "; nothing computed");
        return kExitBadInput;
    }
    ProbeColumns probes(opt.probes);
    std::optional<HistoryCsv> history;
    if (!opt.history.empty()) {
        std::vector<HistoryColumn> columns = standard_history_columns();
        for (HistoryColumn& c : probes.columns())
            columns.push_back(std::move(c));
        auto file = ReplacingFile::create(opt.history);
        if (!file) {
            say("cannot write --history " + file.error() + "; nothing computed");
            return kExitBadInput;
        }
        history.emplace(std::move(*file), std::move(columns));
    }

    // Set-up, grid and metrics; the batch runner has no step limit.
    auto s    = start_run(opt.prm);
    s->nstep  = std::numeric_limits<int>::max();
    s->itpmax = int(opt.pressure_sweeps);
    s->itvmax = int(opt.momentum_sweeps);

    if (!opt.load.empty()) {
        const Result<double> t = read_result(*s, opt.load, signal);
        if (signal != nullptr && *signal != 0) {
            say(fmt::format("stopped by signal {} while loading {}; nothing computed, nothing "
                            "written",
                            *signal, opt.load.string()));
            return 128 + *signal;
        }
        if (!t) {
            say("cannot load " + t.error() + "; nothing computed, nothing written");
            return kExitBadInput;
        }
        s->t = *t; // the clock goes on from the field's time
        if (opt.re_given) {
            s->re  = opt.prm.re;
            s->rei = 1 / s->re;
        }
    }

    // With a very small step the settling test's two windows are more steps than the run's
    // record holds: such a run is never judged steady, which the user should know at once.
    if (opt.until_steady && !RunRecord::holds_windows(SettleOptions{}.window_t, s->dt))
        say(fmt::format("warning: --until-steady compares the last two windows of {:g} time "
                        "units, {:.0f} steps at dt {:g}, more than the {} steps a run's record "
                        "holds: this run is never judged steady and goes on to its --steps",
                        SettleOptions{}.window_t, 2 * SettleOptions{}.window_t / s->dt, s->dt,
                        RunRecord::kMostHeldBlocks * RunRecord::kBlock));

    if (auto why = probes.locate(*s)) {
        say("--" + *why + "; nothing computed");
        return kExitBadInput;
    }

    Pictures pictures(opt.plot, opt.view, opt.png.string(), opt.frames.string(), opt.frame_every);
    if (auto bad = pictures.unwritable()) {
        say(*bad + "; nothing computed");
        return kExitBadInput;
    }

    VtkOutput vtk_files(opt.vtk, opt.vtk_every);
    if (!opt.vtk.empty())
        if (auto bad = vtk_files.unwritable()) {
            say(*bad + "; nothing computed");
            return kExitBadInput;
        }

    // Observers in the order their end-of-run hooks run: the bar gives way first.
    Progress progress(stderr, ::isatty(STDERR_FILENO) == 1);
    SaveField save(opt.save);
    std::vector<RunObserver*> observers;
    if (!opt.quiet)
        observers.push_back(&progress);
    if (history)
        observers.push_back(&*history);
    if (!opt.save.empty())
        observers.push_back(&save);
    observers.push_back(&*measure);
    if (!opt.vtk.empty())
        observers.push_back(&vtk_files);
    if (!opt.png.empty() || !opt.frames.empty())
        observers.push_back(&pictures);

    const RunOutcome outcome           = run_steps(*s, opt.steps, observers, signal);
    const std::vector<std::string> bad = end_run(*s, outcome, observers);
    // A signal that came while the outputs were written: each was finished whole (a file
    // replaces its target only complete), and the run still ends with the signal's status.
    const int late_signal = outcome.signal == 0 && signal != nullptr ? int(*signal) : 0;

    for (const std::string& error : bad)
        say(error);
    if (outcome.overflow)
        say(fmt::format("overflow at step {} (t = {}): err = {:.6g}; the run stops here{}",
                        outcome.steps_done, time_text(s->t), outcome.last->err,
                        opt.save.empty()
                            ? ""
                            : fmt::format(" and --save {} is not written", opt.save.string())));
    if (outcome.signal != 0) {
        // Frames and VTK files are written as the run goes on, and those written stay.
        std::vector<std::string> kept;
        for (const auto& [path, name] : {std::pair{&opt.frames, "--frames"}, {&opt.vtk, "--vtk"}})
            if (!path->empty())
                kept.push_back(name);
        say(fmt::format("stopped by signal {} after step {}; nothing written{}", outcome.signal,
                        outcome.steps_done,
                        kept.empty() ? ""
                                     : fmt::format(" at the end; the {} files written during the "
                                                   "run are kept",
                                                   fmt::join(kept, " and "))));
    }
    if (auto warning = sweep_cap_warning(outcome, opt))
        say(*warning);
    const std::string& figures = measure->figures_line();
    say(summary_line(*s, outcome) + (figures.empty() ? "" : "; " + figures));

    if (late_signal != 0) {
        say(fmt::format("signal {} came while the outputs were written; they were finished "
                        "whole",
                        late_signal));
        return 128 + late_signal;
    }
    if (outcome.signal != 0)
        return 128 + outcome.signal;
    if (outcome.overflow)
        return kExitOverflow;
    return bad.empty() ? kExitOk : kExitWriteFailed;
}

} // namespace viruraz::batch
