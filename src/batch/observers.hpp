// The observers of a batch run: the history file, the progress display on stderr and the
// saved field at the end.
#pragma once

#include "batch/run.hpp"
#include "resultfile/replacing_file.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <vector>

namespace viruraz::batch {

// One column of the history CSV: its header name and how a step's value is written.
struct HistoryColumn {
    std::string name;
    std::function<void(fmt::memory_buffer&, const State&, const StepRecord&)> write;
};

// step, t, err, verdict, pressure_sweeps, momentum_sweeps; numbers as the shortest text that
// reads back to the same 64-bit value.
std::vector<HistoryColumn> standard_history_columns();

// The history CSV: a header line, then one row per computed step. The file replaces the target
// at the end of the run (also after an overflow, whose step is its last row); a run ended by a
// signal leaves the target as it was.
class HistoryCsv : public RunObserver {
public:
    HistoryCsv(ReplacingFile file, std::vector<HistoryColumn> columns);

    void on_start(const State& s, long long steps) override;
    StepAction on_step(const State& s, const StepRecord& r) override;
    std::optional<std::string> on_end(const State& s, const RunOutcome& outcome) override;

private:
    ReplacingFile file_;
    std::vector<HistoryColumn> columns_;
    fmt::memory_buffer row_;
};

// Progress on a stream: on a terminal a bar with steps per second and time left, redrawn at
// most ten times a second and cleared at the end; elsewhere a line at every tenth of the run.
class Progress : public RunObserver {
public:
    Progress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    void on_start(const State& s, long long steps) override;
    StepAction on_step(const State& s, const StepRecord& r) override;
    std::optional<std::string> on_end(const State& s, const RunOutcome& outcome) override;

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* out_;
    bool terminal_;
    long long steps_ = 0;
    Clock::time_point start_, last_draw_;
    long long tenths_shown_ = 0;
    bool drawn_             = false;
};

// Writes the last field to a result file, if the run ended as it should.
class SaveField : public RunObserver {
public:
    explicit SaveField(std::filesystem::path path) : path_(std::move(path)) {}

    StepAction on_step(const State&, const StepRecord&) override { return StepAction::go_on; }
    std::optional<std::string> on_end(const State& s, const RunOutcome& outcome) override;

private:
    std::filesystem::path path_;
};

// "12 s", "3 min 20 s", "2 h 05 min": a duration as a person reads it.
std::string duration_text(double seconds);

} // namespace viruraz::batch
