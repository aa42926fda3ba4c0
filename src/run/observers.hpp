// The observers every run may have: the history file, the progress display and the saved field
// at the end; and what the outputs that write into a folder share.
#pragma once

#include "resultfile/replacing_file.hpp"
#include "run/steps.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace viruraz::run {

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
    void save(ArchiveWriter& out) override;
    void restore(const State& s, long long steps, ArchiveReader& in) override;

private:
    ReplacingFile file_;
    std::vector<HistoryColumn> columns_;
    fmt::memory_buffer row_;
};

// Progress on a stream: on a terminal a bar with steps per second and time left, redrawn at
// most ten times a second and cleared at the end; elsewhere a line at every tenth of the run,
// each beginning with `prefix` (the program's name).
class Progress : public RunObserver {
public:
    Progress(std::FILE* out, bool terminal, std::string prefix)
        : out_(out), terminal_(terminal), prefix_(std::move(prefix)) {}

    void on_start(const State& s, long long steps) override;
    StepAction on_step(const State& s, const StepRecord& r) override;
    std::optional<std::string> on_end(const State& s, const RunOutcome& outcome) override;
    bool in_checkpoint() const override { return false; } // a resumed run may be --quiet

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* out_;
    bool terminal_;
    std::string prefix_;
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

// The step a numbered file name stands for: head, then up to 18 digits, then tail
// ("frame_000100.png" with head "frame_" and tail ".png" gives 100); 0 for any other name.
long long numbered_step(const std::string& name, std::string_view head, std::string_view tail);

// The first entry of folder that the run will write (will_write(name)) and that cannot take a
// finished file (a device, a FIFO, a folder ...), with why; nothing when every one can. A
// symbolic link there is replaced by the file, whatever it names.
std::optional<std::string>
unusable_entry(const std::filesystem::path& folder,
               const std::function<bool(const std::string& name)>& will_write);

// "12 s", "3 min 20 s", "2 h 05 min": a duration as a person reads it.
std::string duration_text(double seconds);

} // namespace viruraz::run
