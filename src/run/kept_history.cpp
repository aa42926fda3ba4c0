// The history kept in memory: rows formatted by the batch runner's own columns, so a saved
// history reads as one the batch runner wrote.
#include "run/kept_history.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>

namespace viruraz::run {

StepAction KeptHistory::on_step(const State& s, const StepRecord& r) {
    if (!r.counted) // a step past the window's limit: nt and t stay
        return StepAction::go_on;
    const std::lock_guard lock(m_);
    row_.clear();
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        if (k > 0)
            row_.push_back(',');
        columns_[k].write(row_, s, r);
    }
    rows_.emplace_back(row_.data(), row_.size());
    t_.push_back(s.t);
    for (Pinned& p : pinned_)
        p.values.push_back(probe(s, p.probe));
    if (rows_.size() > most_rows_) {
        rows_.pop_front();
        t_.pop_front();
        ++dropped_;
        for (Pinned& p : pinned_)
            if (p.first < dropped_ && !p.values.empty())
                p.values.pop_front();
    }
    return StepAction::go_on;
}

void KeptHistory::clear() {
    const std::lock_guard lock(m_);
    rows_.clear();
    t_.clear();
    pinned_.clear();
    dropped_ = 0;
}

void KeptHistory::restart() {
    const std::lock_guard lock(m_);
    rows_.clear();
    t_.clear();
    dropped_ = 0;
    for (Pinned& p : pinned_) {
        p.first = 0;
        p.values.clear();
    }
}

void KeptHistory::pin(Probe probe) {
    const std::lock_guard lock(m_);
    pinned_.push_back({std::move(probe), dropped_ + rows_.size(), {}});
}

void KeptHistory::unpin_all() {
    const std::lock_guard lock(m_);
    pinned_.clear();
}

std::vector<Probe> KeptHistory::probes() const {
    const std::lock_guard lock(m_);
    std::vector<Probe> out;
    for (const Pinned& p : pinned_)
        out.push_back(p.probe);
    return out;
}

std::vector<std::pair<double, ProbeValue>> KeptHistory::probe_series(std::size_t k, double t_from,
                                                                     std::size_t most) const {
    const std::lock_guard lock(m_);
    std::vector<std::pair<double, ProbeValue>> out;
    if (k >= pinned_.size() || most == 0)
        return out;
    const Pinned& p          = pinned_[k];
    const std::size_t offset = p.first > dropped_ ? p.first - dropped_ : 0; // its first row held
    const std::size_t n      = p.values.size();
    const auto t0            = t_.begin() + std::ptrdiff_t(offset); // the rows are in time order
    const std::size_t first =
        std::size_t(std::lower_bound(t0, t0 + std::ptrdiff_t(n), t_from) - t0);
    const std::size_t count = n - first;
    const std::size_t every = count > most ? (count + most - 1) / most : 1;
    out.reserve(count / every + 2);
    for (std::size_t m = first; m < n; m += every)
        out.emplace_back(t_[offset + m], p.values[m]);
    if (count > 0 && (n - 1 - first) % every != 0)
        out.emplace_back(t_[offset + n - 1], p.values[n - 1]);
    return out;
}

std::size_t KeptHistory::rows() const {
    const std::lock_guard lock(m_);
    return rows_.size();
}

std::size_t KeptHistory::dropped() const {
    const std::lock_guard lock(m_);
    return dropped_;
}

std::string KeptHistory::csv() const {
    const std::lock_guard lock(m_);
    fmt::memory_buffer b;
    const auto out = std::back_inserter(b);
    for (std::size_t k = 0; k < columns_.size(); ++k)
        fmt::format_to(out, "{}{}", k == 0 ? "" : ",", columns_[k].name);
    for (const Pinned& p : pinned_)
        fmt::format_to(out, ",u_{0},v_{0},p_{0}", p.probe.name);
    b.push_back('\n');
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        b.append(rows_[n]);
        const std::size_t row = dropped_ + n; // counted from the run's start
        for (const Pinned& p : pinned_) {
            if (row < p.first) {
                b.append(std::string_view(",,,"));
                continue;
            }
            const std::size_t offset = p.first > dropped_ ? p.first - dropped_ : 0;
            const ProbeValue& v      = p.values[n - offset];
            fmt::format_to(out, ",{},{},{}", v.u, v.v, v.p);
        }
        b.push_back('\n');
    }
    return {b.data(), b.size()};
}

} // namespace viruraz::run
