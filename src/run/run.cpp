// A run in its order: check the outputs can be written, set-up with the options, grid, vtrans;
// the field of --load (its clock and, unless --re is given, its Reynolds number); the steps;
// the end-of-run hooks (history, saved field, measurements, pictures, VTK); the summary line.
#include "run/run.hpp"

#include "resultfile/replacing_file.hpp"
#include "resultfile/resultfile.hpp"
#include "run/checkpoint.hpp"
#include "solver/start.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <functional>
#include <utility>

namespace viruraz::run {

namespace fs = std::filesystem;

namespace {

// A name as the file system sees it: absolute, symbolic links followed as far as they lead
// (a last one that names no file yet too, as writing through it would create that file), and
// "." and ".." resolved.
fs::path as_seen(const fs::path& name) {
    std::error_code ec;
    fs::path path = fs::absolute(name, ec);
    for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hop) {
        const fs::path to = fs::read_symlink(path, ec);
        if (ec)
            break;
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    const fs::path seen = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : seen;
}

// Whether two names denote one file, existing or not: the same file of the file system (two
// hard links too), or the same name once links are followed.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec))
        return true;
    return as_seen(a) == as_seen(b);
}

// An output that writes files of its own names into a folder: which names, for the run's steps.
struct FolderOutput {
    const char* name; // "--frames"
    fs::path folder;
    std::function<bool(const std::string&)> writes;
};

// The first clash of the run's files, named as "<option> and <option> name the same file
// FILE": two file outputs, a file output and a file that a folder output writes (a frame, a VTK
// file), a file output and a folder output's folder; or an output and the --load or --resume
// file (a checkpoint may be the file it resumes). Nothing when every file is written once.
std::optional<std::string> outputs_clash(const Options& opt,
                                         const std::vector<FolderOutput>& folders) {
    struct File {
        const char* name;
        const fs::path* path;
    };
    std::vector<File> files;
    for (const OutputOption& out : kOutputs)
        if (out.kind != OutputKind::folder && !(opt.*out.path).empty())
            files.push_back({out.name, &(opt.*out.path)});
    std::vector<File> inputs;
    for (const File& in : {File{"--load", &opt.load}, File{"--resume", &opt.resume}})
        if (!in.path->empty())
            inputs.push_back(in);

    for (std::size_t a = 0; a < files.size(); ++a) {
        const fs::path& path = *files[a].path;
        for (const File& in : inputs)
            if (!(in.path == &opt.resume && files[a].path == &opt.checkpoint)
                && same_file(path, *in.path))
                return fmt::format("{} names the {} file {}, which it would overwrite",
                                   files[a].name, in.name, path.string());
        for (std::size_t b = a + 1; b < files.size(); ++b)
            if (same_file(path, *files[b].path))
                return fmt::format("{} and {} name the same file {}", files[a].name, files[b].name,
                                   path.string());
    }
    for (const FolderOutput& f : folders) {
        const fs::path folder = as_seen(f.folder);
        const auto check      = [&](const File& file) -> std::optional<std::string> {
            const fs::path seen = as_seen(*file.path);
            if (seen == folder)
                return fmt::format("{} names the {} folder {}", file.name, f.name,
                                        file.path->string());
            if (seen.parent_path() == folder && f.writes(seen.filename().string()))
                return fmt::format("{} and {} name the same file {}", file.name, f.name,
                                        file.path->string());
            return std::nullopt;
        };
        for (const File& file : files)
            if (auto why = check(file))
                return why;
        for (const File& in : inputs)
            if (check(in))
                return fmt::format("{} would overwrite the {} file {}", f.name, in.name,
                                   in.path->string());
    }
    return std::nullopt;
}

// Why the output files cannot be written, found before anything is computed, or nothing: each
// a name a finished file can be given (no device, FIFO or socket, no name too long). The
// folders' own files are their outputs' business.
std::optional<std::string> files_unwritable(const Options& opt) {
    for (const OutputOption& out : kOutputs)
        if (out.kind != OutputKind::folder && !(opt.*out.path).empty())
            if (auto why = ReplacingFile::unusable_target(opt.*out.path))
                return fmt::format("cannot write {} {}", out.name, *why);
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

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    if (items.size() < 2)
        return items.empty() ? "" : items.front();
    return fmt::format("{} and {}", fmt::join(items.begin(), items.end() - 1, ", "), items.back());
}

// What a run that overflowed does with each output it was given: the field and its pictures
// are no numbers and are not written (the --save file and the --png picture keep what they
// held, --vtk gets no last field and no wall); the files that tell the run up to the overflow
// (the film to its last frame before it) are written; the frames, VTK files and checkpoints
// written before it stay.
std::string overflow_outputs(const Options& opt) {
    std::vector<std::string> dropped, told, kept;
    for (const auto& [path, name] : {std::pair{&opt.save, "--save"}, {&opt.png, "--png"}})
        if (!path->empty())
            dropped.push_back(fmt::format("{} {}", name, path->string()));
    if (!opt.vtk.empty())
        dropped.push_back("the last --vtk field and wall");
    for (const auto& [path, name] : {std::pair{&opt.history, "--history"},
                                     {&opt.forces, "--forces"},
                                     {&opt.surface, "--surface"},
                                     {&opt.summary, "--summary"},
                                     {&opt.force_plot, "--force-plot"},
                                     {&opt.film, "--film"}})
        if (!path->empty())
            told.push_back(name);
    for (const auto& [path, name] : {std::pair{&opt.frames, "--frames"},
                                     {&opt.vtk, "--vtk"},
                                     {&opt.checkpoint, "--checkpoint"}})
        if (!path->empty())
            kept.push_back(name);
    std::string text;
    if (!dropped.empty())
        text += fmt::format("; {} {} not written (the field is no number)", listed(dropped),
                            dropped.size() == 1 ? "is" : "are");
    if (!told.empty())
        text += fmt::format("; {} {} written up to the overflow", listed(told),
                            told.size() == 1 ? "is" : "are");
    if (!kept.empty())
        text += fmt::format("; the {} files written before it are kept", listed(kept));
    return text;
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

// Writes the run's checkpoint after every N-th step; told last of the observers, so that the
// others have taken the step in. A checkpoint that cannot be written ends the checkpoints, not
// the run; the end reports it.
class Run::Checkpoints : public RunObserver {
public:
    Checkpoints(Run& run, long long every) : run_(run), every_(every) {}
    StepAction on_step(const State&, const StepRecord& r) override {
        if (r.step % every_ == 0 && r.report.verdict != Verdict::overflow
            && run_.checkpoint_error_.empty())
            if (auto e = run_.write_checkpoint())
                run_.checkpoint_error_ =
                    fmt::format("--checkpoint stopped at step {}: {}", r.step, *e);
        return StepAction::go_on;
    }

private:
    Run& run_;
    long long every_;
};

Run::Run(const Options& opt, const Front& front) : opt_(opt), front_(front), probes_(opt.probes) {}

Run::~Run() = default;

PlotExtras Run::picture_extras() const {
    PlotExtras x;
    x.colours    = opt_.colours;
    x.range      = opt_.colour_range;
    x.dye        = dye_ ? &dye_->tracers() : nullptr;
    x.bar_beside = true;
    return x;
}

std::variant<std::unique_ptr<Run>, int> Run::open(const Options& given, const Front& front,
                                                  const SignalFlag* signal) {
    const auto refuse = [&](const std::string& why) {
        front.say(why + "; nothing computed");
        return kExitBadInput;
    };
    std::unique_ptr<Run> r(new Run(given, front));

    // A checkpoint to go on from: its options are the run's, unless given otherwise where a
    // resumed run may differ; the rest of it is read once the outputs are open.
    std::string checkpoint;
    std::string_view rest;
    if (!given.resume.empty()) {
        auto contents = read_checkpoint_file(given.resume);
        if (!contents)
            return refuse("cannot resume " + contents.error());
        checkpoint = std::move(contents->bytes);
        try {
            ArchiveReader in(checkpoint);
            Options saved;
            archive_options(in, saved);
            in(r->resumes_);
            r->resumes_ += 1;
            rest = in.rest();
            if (auto why = merge_resumed(r->opt_, saved))
                return refuse(*why);
        } catch (const ArchiveError& e) {
            return refuse(fmt::format("cannot resume {}: the checkpoint is not sound: {}",
                                      given.resume.string(), e.what()));
        }
    }
    const Options& opt = r->opt_;
    r->probes_         = ProbeColumns(opt.probes);

    // Every output checked before anything is computed: the files, then the entries of the
    // folders that the run will replace.
    if (!opt.png.empty() || !opt.frames.empty())
        r->pictures_.emplace(opt.plot, opt.view, opt.png.string(), opt.frames.string(),
                             opt.frame_every, r->picture_extras());
    if (!opt.vtk.empty())
        r->vtk_.emplace(opt.vtk, opt.vtk_every);
    if (auto why = files_unwritable(opt))
        return refuse(*why);
    std::vector<FolderOutput> folders;
    if (r->pictures_ && !opt.frames.empty())
        folders.push_back({"--frames", opt.frames, [&](const std::string& name) {
                               return r->pictures_->writes_frame(name, opt.steps);
                           }});
    if (r->vtk_)
        folders.push_back({"--vtk", opt.vtk, [&](const std::string& name) {
                               return r->vtk_->writes(name, opt.steps);
                           }});
    if (auto why = outputs_clash(opt, folders))
        return refuse(*why);
    if (r->pictures_)
        if (auto why = r->pictures_->targets_unwritable(opt.steps))
            return refuse(*why);
    if (r->vtk_)
        if (auto why = r->vtk_->targets_unwritable(opt.steps))
            return refuse(*why);
    if (!opt.save.empty()) {
        const auto probe = ReplacingFile::create(opt.save); // made and dropped again at once
        if (!probe)
            return refuse("cannot write --save " + probe.error());
    }
    Result<Measure> measure = Measure::open(opt);
    if (!measure)
        return refuse(measure.error());
    r->measure_.emplace(std::move(*measure));
    r->measure_->set_resumes(r->resumes_);
    if (!opt.history.empty()) {
        std::vector<HistoryColumn> columns = standard_history_columns();
        for (HistoryColumn& c : r->probes_.columns())
            columns.push_back(std::move(c));
        auto file = ReplacingFile::create(opt.history);
        if (!file)
            return refuse("cannot write --history " + file.error());
        r->history_.emplace(std::move(*file), std::move(columns));
    }

    // Set-up, grid and metrics.
    r->s_     = start_run(opt.prm);
    State& s  = *r->s_;
    s.itpmax  = int(opt.pressure_sweeps);
    s.itvmax  = int(opt.momentum_sweeps);
    s.threads = opt.threads;

    if (!opt.load.empty()) {
        // The result file holds one time level: the momentum step's previous level starts
        // as the field itself, so the first steps are a restart rather than a continuation.
        const Result<double> t = read_result(s, opt.load, signal);
        if (signal != nullptr && *signal != 0) {
            front.say(fmt::format("stopped by signal {} while loading {}; nothing computed, "
                                  "nothing written",
                                  *signal, opt.load.string()));
            return 128 + *signal;
        }
        if (!t) {
            front.say("cannot load " + t.error() + "; nothing computed, nothing written");
            return kExitBadInput;
        }
        s.t = *t; // the clock goes on from the field's time
        if (opt.re_given) {
            s.re  = opt.prm.re;
            s.rei = 1 / s.re;
        }
        front.say(fmt::format("note: {} holds the field of one time level, not the one before "
                              "it, so the first steps are a restart, not the continuation of "
                              "the run that wrote it; a run that must go on exactly resumes "
                              "its --checkpoint",
                              opt.load.string()));
    }

    // With a very small step the settling test's two windows are more steps than the run's
    // record holds: such a run is never judged steady, which the user should know at once.
    if (opt.until_steady && !RunRecord::holds_windows(SettleOptions{}.window_t, s.dt))
        front.say(fmt::format("warning: --until-steady compares the last two windows of {:g} "
                              "time units, {:.0f} steps at dt {:g}, more than the {} steps a "
                              "run's record holds: this run is never judged steady and goes on "
                              "to its --steps",
                              SettleOptions{}.window_t, 2 * SettleOptions{}.window_t / s.dt, s.dt,
                              RunRecord::kMostHeldBlocks * RunRecord::kBlock));

    if (auto why = r->probes_.locate(s))
        return refuse("--" + *why);

    // The dye, carried after every step by an observer told before the pictures and the film.
    if (opt.plot == Plot::dye && (r->pictures_ || !opt.film.empty())) {
        r->dye_.emplace(s);
        if (r->pictures_)
            r->pictures_->set_dye(&r->dye_->tracers());
    }

    // Observers in the order their end-of-run hooks run: the bar gives way first.
    if (!opt.quiet)
        r->observers_.push_back(
            &r->progress_.emplace(front.progress, front.progress_terminal, front.progress_prefix));
    if (r->history_)
        r->observers_.push_back(&*r->history_);
    if (!opt.save.empty())
        r->observers_.push_back(&r->save_.emplace(opt.save));
    r->observers_.push_back(&*r->measure_);
    if (r->vtk_)
        r->observers_.push_back(&*r->vtk_);
    if (r->dye_)
        r->observers_.push_back(&*r->dye_);
    if (r->pictures_)
        r->observers_.push_back(&*r->pictures_);
    if (!opt.film.empty()) {
        auto film = FilmOutput::open(opt.film, opt.plot, opt.view, opt.film_every, opt.film_fps,
                                     r->picture_extras());
        if (!film)
            return refuse(film.error());
        r->film_ = std::move(*film);
        r->observers_.push_back(r->film_.get());
    }
    if (!opt.checkpoint.empty()) {
        r->checkpoints_ = std::make_unique<Checkpoints>(*r, opt.checkpoint_every);
        r->observers_.push_back(r->checkpoints_.get());
    }

    r->stepper_ = std::make_unique<Stepper>(s, r->observers_);
    if (checkpoint.empty()) {
        r->stepper_->start(opt.steps);
    } else {
        try {
            ArchiveReader in(rest);
            archive_flow(in, s);
            r->stepper_->resume(opt.steps, in);
            if (in.left() != 0)
                throw ArchiveError("it holds more than a run reads");
        } catch (const ArchiveError& e) {
            return refuse(fmt::format("cannot resume {}: the checkpoint is not sound: {}",
                                      opt.resume.string(), e.what()));
        }
        if (r->stepper_->outcome().steps_done > opt.steps)
            return refuse(fmt::format("--steps {} is fewer than the {} steps the checkpoint {} "
                                      "has made already",
                                      opt.steps, r->stepper_->outcome().steps_done,
                                      opt.resume.string()));
    }

    // The run is accepted: the folders of the frames and the VTK files are made, with their
    // parents, as the last thing before the steps, so that a run refused makes none.
    for (const auto& [folder, name] : {std::pair{&opt.frames, "--frames"}, {&opt.vtk, "--vtk"}}) {
        std::error_code ec;
        if (!folder->empty() && !fs::is_directory(*folder, ec)
            && !fs::create_directories(*folder, ec) && ec)
            return refuse(fmt::format("cannot make the {} folder {}: {}", name, folder->string(),
                                      ec.message()));
    }
    if (r->pictures_)
        if (auto bad = r->pictures_->unwritable())
            return refuse(*bad);
    if (r->vtk_)
        if (auto bad = r->vtk_->unwritable())
            return refuse(*bad);
    // What an earlier run killed while it replaced a frame left of the frames this one writes.
    if (!opt.frames.empty())
        ReplacingFile::remove_leftovers(opt.frames, [&](const std::string& name) {
            return r->pictures_->writes_frame(name, opt.steps);
        });
    r->outcome_ = r->stepper_->outcome();
    return r;
}

const RunOutcome& Run::steps(const SignalFlag* signal) {
    stepper_->run(opt_.steps, signal);
    outcome_ = stepper_->outcome();
    return outcome_;
}

const RunOutcome& Run::advance(long long more, const SignalFlag* signal) {
    stepper_->run(stepper_->outcome().steps_done + more, signal);
    outcome_ = stepper_->outcome();
    return outcome_;
}

std::optional<std::string> Run::write_checkpoint() {
    try {
        ArchiveWriter out;
        archive_options(out, opt_);
        out(resumes_);
        archive_flow(out, *s_);
        stepper_->save(out);
        return write_checkpoint_file(opt_.checkpoint, out.bytes());
    } catch (const std::exception& e) {
        return fmt::format("{}: {}", opt_.checkpoint.string(), e.what());
    }
}

int Run::finish(const SignalFlag* signal) {
    const Say& say            = front_.say;
    const RunOutcome& outcome = outcome_;
    // The checkpoint of the last step, before the outputs are finished: a run stopped by a
    // signal goes on from it, a finished one may be made longer.
    std::optional<std::string> checkpoint_written;
    if (!opt_.checkpoint.empty() && !outcome.overflow) {
        if (auto e = write_checkpoint())
            checkpoint_error_ = checkpoint_error_.empty()
                                    ? "cannot write --checkpoint " + *e
                                    : checkpoint_error_ + "; cannot write --checkpoint " + *e;
        else
            checkpoint_written = opt_.checkpoint.string();
    }
    std::vector<std::string> bad = end_run(*s_, outcome, observers_);
    if (!checkpoint_error_.empty())
        bad.push_back(checkpoint_error_);
    // A signal that came while the outputs were written: each was finished whole (a file
    // replaces its target only complete), and the run still ends with the signal's status.
    const int late_signal = outcome.signal == 0 && signal != nullptr ? int(*signal) : 0;

    for (const std::string& error : bad)
        say(error);
    if (outcome.overflow)
        say(fmt::format("overflow at step {} (t = {}): err = {:.6g}; the run stops here{}",
                        outcome.steps_done, time_text(s_->t), outcome.last->err,
                        overflow_outputs(opt_)));
    if (outcome.signal != 0) {
        // Frames and VTK files are written as the run goes on, and those written stay.
        std::vector<std::string> kept;
        for (const auto& [path, name] : {std::pair{&opt_.frames, "--frames"}, {&opt_.vtk, "--vtk"}})
            if (!path->empty())
                kept.push_back(name);
        // The film is finished whatever ends the run: it plays to its last frame.
        const std::string film =
            film_ ? fmt::format("; the --film {} is finished, {} frames to step {}",
                                opt_.film.string(), film_->frames(),
                                film_->frames() * opt_.film_every)
                  : "";
        say(fmt::format("stopped by signal {} after step {}; nothing {}written{}{}", outcome.signal,
                        outcome.steps_done, film_ ? "else " : "",
                        kept.empty() ? ""
                                     : fmt::format(" at the end; the {} files written during the "
                                                   "run are kept",
                                                   fmt::join(kept, " and ")),
                        film));
        if (checkpoint_written)
            say(fmt::format("checkpoint {} written after step {}: --resume {} goes on from there",
                            *checkpoint_written, outcome.steps_done, *checkpoint_written));
    }
    if (auto warning = sweep_cap_warning(outcome, opt_))
        say(*warning);
    const std::string& figures = measure_->figures_line();
    say(summary_line(*s_, outcome) + (figures.empty() ? "" : "; " + figures));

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

int execute(const Options& opt, const Front& front, const SignalFlag* signal) {
    auto opened = Run::open(opt, front, signal);
    if (const int* status = std::get_if<int>(&opened))
        return *status;
    Run& r = *std::get<std::unique_ptr<Run>>(opened);
    r.steps(signal);
    return r.finish(signal);
}

} // namespace viruraz::run
