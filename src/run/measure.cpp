// Measurements of a run, after every step and at its end.
#include "run/measure.hpp"

#include "analysis/report.hpp"
#include "render/force_chart.hpp"

#include <iterator>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace viruraz::run {

ProbeColumns::ProbeColumns(std::vector<ProbePoint> points)
    : points_(std::move(points)), probes_(std::make_shared<std::vector<Probe>>()) {}

std::vector<HistoryColumn> ProbeColumns::columns() const {
    std::vector<HistoryColumn> cols;
    for (std::size_t k = 0; k < points_.size(); ++k) {
        const auto probes = probes_;
        const auto value  = [probes, k](double ProbeValue::*field) {
            return [probes, k, field](fmt::memory_buffer& b, const State& s, const StepRecord&) {
                fmt::format_to(std::back_inserter(b), "{}", probe(s, (*probes)[k]).*field);
            };
        };
        cols.push_back({"u_" + points_[k].name, value(&ProbeValue::u)});
        cols.push_back({"v_" + points_[k].name, value(&ProbeValue::v)});
        cols.push_back({"p_" + points_[k].name, value(&ProbeValue::p)});
    }
    return cols;
}

std::optional<std::string> ProbeColumns::locate(const State& s) {
    probes_->clear();
    for (const ProbePoint& pt : points_) {
        auto pr = make_probe(s, pt);
        if (!pr)
            return pr.error();
        probes_->push_back(std::move(*pr));
    }
    return std::nullopt;
}

Result<Measure> Measure::open(const Options& opt) {
    Measure m(opt);
    const std::tuple<std::optional<ReplacingFile> Measure::*, const std::filesystem::path*,
                     const char*>
        files[] = {{&Measure::forces_, &opt.forces, "--forces"},
                   {&Measure::surface_, &opt.surface, "--surface"},
                   {&Measure::summary_, &opt.summary, "--summary"}};
    for (const auto& [file, path, name] : files) {
        if (path->empty())
            continue;
        auto made = ReplacingFile::create(*path);
        if (!made)
            return failure(fmt::format("cannot write {} {}", name, made.error()));
        (m.*file).emplace(std::move(*made));
    }
    if (!opt.force_plot.empty())
        if (const auto why = check_chart_path(opt.force_plot.string()))
            return failure("cannot write --force-plot " + *why);
    return Result<Measure>(std::move(m));
}

void Measure::on_start(const State& s, long long) {
    record_ = std::make_unique<RunRecord>(s);
    if (forces_)
        forces_->write(forces_csv_header() + "\n");
}

// The record with everything it follows, the settling verdicts, and the forces rows so far.
void Measure::save(ArchiveWriter& out) {
    out(*record_, settled_, converged_);
    if (forces_) {
        const auto text = forces_->text_so_far();
        if (!text)
            throw std::runtime_error(text.error());
        out(*text);
    }
}

void Measure::restore(const State& s, long long, ArchiveReader& in) {
    record_ = std::make_unique<RunRecord>(s);
    in(*record_, settled_, converged_);
    if (forces_) {
        std::string text;
        in(text);
        forces_->write(text);
    }
}

StepAction Measure::on_step(const State& s, const StepRecord& r) {
    const Forces f = record_->record(s);
    if (forces_)
        forces_->write(forces_csv_row(s.nt, s.t, f) + "\n");
    if (!opt_.until_steady)
        return StepAction::go_on;
    // A converged flow is steady at once; otherwise the windows are compared block by block.
    converged_ = r.report.verdict == Verdict::converged;
    settled_   = converged_ || (record_->at_block_end() && settled(*record_));
    return settled_ ? StepAction::stop : StepAction::go_on;
}

std::string Measure::summary_json(const State& s, const RunOutcome& outcome) const {
    RunInfo run;
    run.params       = opt_.prm;
    run.params.nx    = s.nx; // a loaded field brings its own counts and Reynolds number
    run.params.ny    = s.ny;
    run.params.re    = s.re;
    run.steps        = std::size_t(outcome.steps_done);
    run.t            = s.t;
    run.verdict      = outcome.last ? verdict_name(outcome.last->verdict) : "none";
    run.ended_by     = outcome.overflow ? "overflow"
                       : settled_       ? (converged_ ? "converged" : "steady")
                                        : "steps";
    run.wall_seconds = outcome.wall_seconds;
    run.resumes      = resumes_;
    // How often a solve stopped at its cap of sweeps.
    run.pressure_sweep_caps = outcome.pressure_caps;
    run.momentum_sweep_caps = outcome.momentum_caps;
    std::ostringstream out;
    // A run that overflowed has no steady or periodic figures: its last steps are no flow.
    if (record_ && record_->steps() > 0)
        write_summary_json(
            out, run, outcome.overflow ? diverged_figures(figures(*record_)) : figures(*record_),
            s);
    else
        write_summary_json(out, run);
    return out.str();
}

std::optional<std::string> Measure::on_end(const State& s, const RunOutcome& outcome) {
    const bool have_steps = record_ && record_->steps() > 0;
    // A run that overflowed has no steady or periodic figures: its last steps are no flow.
    const Figures fg     = !have_steps        ? Figures{}
                           : outcome.overflow ? diverged_figures(figures(*record_))
                                              : figures(*record_);
    const bool converged = outcome.last && outcome.last->verdict == Verdict::converged;
    line_                = have_steps ? summary_line(fg, converged) : "";

    if (outcome.signal != 0) { // nothing is written after a signal
        for (auto* file : {&forces_, &surface_, &summary_})
            if (*file)
                (*file)->discard();
        return std::nullopt;
    }

    std::vector<std::string> errors;
    const auto commit = [&](std::optional<ReplacingFile>& file, const char* name) {
        if (file)
            if (auto e = file->commit())
                errors.push_back(fmt::format("cannot write {} {}", name, *e));
    };
    commit(forces_, "--forces");
    if (surface_) {
        std::ostringstream out;
        write_surface_csv(out, s, record_ ? *record_ : RunRecord(s));
        surface_->write(out.str());
        commit(surface_, "--surface");
    }
    if (summary_) {
        summary_->write(summary_json(s, outcome));
        commit(summary_, "--summary");
    }
    if (!opt_.force_plot.empty() && !have_steps)
        errors.push_back(fmt::format("--force-plot {} is not drawn: no step was computed",
                                     opt_.force_plot.string()));
    if (!opt_.force_plot.empty() && have_steps) {
        const std::string title =
            fmt::format("Re {:g}, {} × {}, gr {:g}, dt {:g}", s.re, s.nx, s.ny, opt_.prm.gr, s.dt);
        if (auto e = write_force_chart(opt_.force_plot.string(), record_->trace(), title))
            errors.push_back("cannot write --force-plot " + *e);
    }
    if (errors.empty())
        return std::nullopt;
    std::string all = errors.front();
    for (std::size_t k = 1; k < errors.size(); ++k)
        all += "; " + errors[k];
    return all;
}

} // namespace viruraz::run
