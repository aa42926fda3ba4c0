// The --vtk files of a batch run, written through the Qt-free VTK writer.
#include "batch/vtk_output.hpp"

#include <fmt/format.h>

namespace viruraz::batch {

std::optional<std::string> VtkOutput::unwritable() const {
    if (auto why = series_.unwritable())
        return "--vtk: " + *why;
    return std::nullopt;
}

StepAction VtkOutput::on_step(const State& s, const StepRecord& r) {
    if (r.step % every_ != 0 || !error_.empty())
        return StepAction::go_on;
    // A file that cannot be written ends the files, not the run; the end reports it.
    if (auto e = series_.write_field(s, r.step))
        error_ = fmt::format("--vtk files stopped at step {}: {}", r.step, *e);
    last_written_ = r.step;
    return StepAction::go_on;
}

std::optional<std::string> VtkOutput::on_end(const State& s, const RunOutcome& outcome) {
    if (!error_.empty())
        return error_;
    if (!outcome.complete())
        return std::nullopt;
    if (last_written_ != outcome.steps_done)
        if (auto e = series_.write_field(s, outcome.steps_done))
            return "cannot write --vtk " + *e;
    if (auto e = series_.write_wall(s))
        return "cannot write --vtk " + *e;
    return std::nullopt;
}

} // namespace viruraz::batch
