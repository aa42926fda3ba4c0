// History CSV, progress display and the saved field of a run.
#include "run/observers.hpp"

#include "resultfile/resultfile.hpp"

#include <cmath>
#include <iterator>
#include <stdexcept>

namespace viruraz::run {

std::vector<HistoryColumn> standard_history_columns() {
    using Buf = fmt::memory_buffer;
    return {
        {"step", [](Buf& b, const State&,
                    const StepRecord& r) { fmt::format_to(std::back_inserter(b), "{}", r.step); }},
        {"t", [](Buf& b, const State& s,
                 const StepRecord&) { fmt::format_to(std::back_inserter(b), "{}", s.t); }},
        {"err",
         [](Buf& b, const State&, const StepRecord& r) {
             fmt::format_to(std::back_inserter(b), "{}", r.report.err);
         }},
        {"verdict",
         [](Buf& b, const State&, const StepRecord& r) {
             fmt::format_to(std::back_inserter(b), "{}", verdict_name(r.report.verdict));
         }},
        {"pressure_sweeps",
         [](Buf& b, const State&, const StepRecord& r) {
             fmt::format_to(std::back_inserter(b), "{}", r.report.itp);
         }},
        {"momentum_sweeps",
         [](Buf& b, const State&, const StepRecord& r) {
             fmt::format_to(std::back_inserter(b), "{}", r.report.itv);
         }},
    };
}

HistoryCsv::HistoryCsv(ReplacingFile file, std::vector<HistoryColumn> columns)
    : file_(std::move(file)), columns_(std::move(columns)) {}

void HistoryCsv::on_start(const State&, long long) {
    row_.clear();
    for (std::size_t k = 0; k < columns_.size(); ++k)
        fmt::format_to(std::back_inserter(row_), "{}{}", k == 0 ? "" : ",", columns_[k].name);
    row_.push_back('\n');
    file_.write({row_.data(), row_.size()});
}

StepAction HistoryCsv::on_step(const State& s, const StepRecord& r) {
    row_.clear();
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        if (k > 0)
            row_.push_back(',');
        columns_[k].write(row_, s, r);
    }
    row_.push_back('\n');
    file_.write({row_.data(), row_.size()});
    return StepAction::go_on;
}

// The rows written so far, header included: a resumed run writes them again and goes on.
void HistoryCsv::save(ArchiveWriter& out) {
    const auto text = file_.text_so_far();
    if (!text)
        throw std::runtime_error(text.error());
    out(*text);
}

void HistoryCsv::restore(const State&, long long, ArchiveReader& in) {
    std::string text;
    in(text);
    file_.write(text);
}

std::optional<std::string> HistoryCsv::on_end(const State&, const RunOutcome& outcome) {
    if (outcome.signal != 0) {
        file_.discard();
        return std::nullopt;
    }
    if (auto e = file_.commit())
        return "cannot write --history " + *e;
    return std::nullopt;
}

long long numbered_step(const std::string& name, std::string_view head, std::string_view tail) {
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head)
        || !name.ends_with(tail))
        return 0;
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoll(digits);
}

std::optional<std::string>
unusable_entry(const std::filesystem::path& folder,
               const std::function<bool(const std::string& name)>& will_write) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (will_write(name))
            if (auto why = ReplacingFile::unusable_target(folder / name, Links::replaced))
                return why;
    }
    return std::nullopt;
}

std::string duration_text(double seconds) {
    const long long s = std::llround(seconds);
    if (s < 60)
        return fmt::format("{} s", s);
    if (s < 3600)
        return fmt::format("{} min {:02} s", s / 60, s % 60);
    return fmt::format("{} h {:02} min", s / 3600, s % 3600 / 60);
}

void Progress::on_start(const State&, long long steps) {
    steps_        = steps;
    start_        = Clock::now();
    last_draw_    = start_;
    tenths_shown_ = 0;
    drawn_        = false;
}

StepAction Progress::on_step(const State& s, const StepRecord& r) {
    const auto now       = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate    = elapsed > 0 ? double(r.step) / elapsed : 0;
    if (terminal_) {
        if (r.step < steps_ && now - last_draw_ < std::chrono::milliseconds(100))
            return StepAction::go_on;
        last_draw_           = now;
        constexpr int kWidth = 30;
        const int filled     = int(kWidth * r.step / steps_);
        const std::string left =
            rate > 0 ? duration_text(double(steps_ - r.step) / rate) + " left" : "";
        fmt::print(out_, "\r[{}{}] {:3}%  {}/{} steps  {:.0f} steps/s  {}\033[K",
                   std::string(filled, '#'), std::string(kWidth - filled, '-'),
                   100 * r.step / steps_, r.step, steps_, rate, left);
        std::fflush(out_);
        drawn_ = true;
    } else {
        const long long tenths = 10 * r.step / steps_;
        if (tenths <= tenths_shown_)
            return StepAction::go_on;
        tenths_shown_ = tenths;
        fmt::print(out_, "{}step {} of {} ({}%), t = {}, err = {:.6g}, {:.0f} steps/s\n", prefix_,
                   r.step, steps_, 100 * r.step / steps_, time_text(s.t), r.report.err, rate);
        std::fflush(out_);
    }
    return StepAction::go_on;
}

std::optional<std::string> Progress::on_end(const State&, const RunOutcome&) {
    if (drawn_) {
        fmt::print(out_, "\r\033[K"); // the bar gives way to the summary line
        std::fflush(out_);
    }
    return std::nullopt;
}

std::optional<std::string> SaveField::on_end(const State& s, const RunOutcome& outcome) {
    if (!outcome.complete())
        return std::nullopt;
    if (auto e = write_result(s, path_))
        return "cannot write --save " + *e;
    return std::nullopt;
}

} // namespace viruraz::run
