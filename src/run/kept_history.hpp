// The history of a run kept in memory, for a front end that saves it when asked rather than at
// the end of the run (the window): the rows of the history CSV as the batch runner writes them,
// one per counted step, and the columns of probes pinned while the run goes. A probe pinned
// after the first step has empty cells in the rows before it. The steps may be recorded on the
// run's own thread while the front end pins probes and reads: every member takes a lock.
#pragma once

#include "analysis/probe.hpp"
#include "run/observers.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace viruraz::run {

class KeptHistory final : public RunObserver {
public:
    // The most rows held: a longer run keeps its last ones, about 60 MB of them.
    static constexpr std::size_t kMostRows = std::size_t(1) << 19;

    explicit KeptHistory(std::size_t most_rows = kMostRows) : most_rows_(most_rows) {}

    StepAction on_step(const State& s, const StepRecord& r) override;
    bool in_checkpoint() const override { return false; } // the window has no checkpoints

    // Forgets every row and every probe: a new run.
    void clear();
    // Forgets every row; the probes stay pinned from the next step on: the run's flow was
    // replaced (a field or a checkpoint read).
    void restart();
    // Pins a probe: its u, v and p join the rows from the next step on.
    void pin(Probe probe);
    void unpin_all();
    std::vector<Probe> probes() const;
    // The time and the value of probe k at the rows held since it was pinned, from time t_from
    // on; evenly thinned to about `most` of them when there are more, the last always in.
    std::vector<std::pair<double, ProbeValue>>
    probe_series(std::size_t k, double t_from = -HUGE_VAL, std::size_t most = SIZE_MAX) const;
    std::size_t rows() const;
    std::size_t dropped() const; // rows dropped from the front of a long run
    // The CSV: the header, then the rows held; numbers as the batch runner writes them.
    std::string csv() const;

private:
    struct Pinned {
        Probe probe;
        std::size_t first = 0;         // the row it was pinned before, counted from the run's start
        std::deque<ProbeValue> values; // from max(first, dropped_) on
    };

    std::size_t most_rows_;
    mutable std::mutex m_;
    std::vector<HistoryColumn> columns_ = standard_history_columns();
    std::deque<std::string> rows_; // the standard columns of each row, as written
    std::deque<double> t_;
    std::vector<Pinned> pinned_;
    std::size_t dropped_ = 0;
    fmt::memory_buffer row_;
};

} // namespace viruraz::run
