// The measurements of a run: the forces of every step (--forces), the probes' columns of
// the history (--probe), the end of a run whose windowed means stop changing (--until-steady),
// and at its end the wall distribution (--surface), the summary (--summary), the force chart
// (--force-plot) and the line of figures that closes every run.
#pragma once

#include "analysis/figures.hpp"
#include "analysis/probe.hpp"
#include "analysis/record.hpp"
#include "resultfile/replacing_file.hpp"
#include "run/observers.hpp"
#include "run/options.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viruraz::run {

// Three history columns per probe, "u_<name>", "v_<name>", "p_<name>", reading the probes
// located by locate_probes once the grid exists.
class ProbeColumns {
public:
    explicit ProbeColumns(std::vector<ProbePoint> points);
    std::vector<HistoryColumn> columns() const;
    // Locates every probe on the grid of s; why one cannot be, or nothing.
    std::optional<std::string> locate(const State& s);

private:
    std::vector<ProbePoint> points_;
    std::shared_ptr<std::vector<Probe>> probes_; // shared with the columns' writers
};

class Measure : public RunObserver {
public:
    // Opens the output files the options name (each replaces its target at the end of the run),
    // or says why one cannot be written, and then nothing is.
    static Result<Measure> open(const Options& opt);

    void on_start(const State& s, long long steps) override;
    StepAction on_step(const State& s, const StepRecord& r) override;
    // Writes the outputs, unless a signal ended the run; after an overflow too, its figures
    // null where they are no numbers.
    std::optional<std::string> on_end(const State& s, const RunOutcome& outcome) override;
    void save(ArchiveWriter& out) override;
    void restore(const State& s, long long steps, ArchiveReader& in) override;

    // The figures that close the run's summary line, once it has ended; empty after no step.
    const std::string& figures_line() const { return line_; }
    // How often the run went on from a checkpoint, for the summary.
    void set_resumes(long long n) { resumes_ = n; }

private:
    explicit Measure(const Options& opt) : opt_(opt) {}

    const Options& opt_;
    std::optional<ReplacingFile> forces_, surface_, summary_;
    std::unique_ptr<RunRecord> record_;
    bool settled_      = false; // --until-steady ended the run
    bool converged_    = false;
    long long resumes_ = 0;
    std::string line_;
};

} // namespace viruraz::run
