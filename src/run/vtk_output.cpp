// The --vtk files of a run, written through the Qt-free VTK writer.
#include "run/vtk_output.hpp"

#include "run/observers.hpp"

#include <fmt/format.h>

namespace viruraz::run {

std::optional<std::string> VtkOutput::unwritable() const {
    if (auto why = series_.unwritable())
        return "--vtk: " + *why;
    return std::nullopt;
}

// The collection, the wall, and field files at every multiple of every_ and after the last step
// (step 0 too, in a run of no steps).
bool VtkOutput::writes(const std::string& name, long long steps) const {
    const long long k = numbered_step(name, "field_", ".vts");
    return name == "fields.pvd" || name == "wall.vtp"
           || (k <= steps && (k == steps || (k >= 1 && k % every_ == 0))
               && name == vtk::field_file_name(k));
}

std::optional<std::string> VtkOutput::targets_unwritable(long long steps) const {
    const auto will_write = [&](const std::string& name) { return writes(name, steps); };
    if (auto why = unusable_entry(series_.folder(), will_write))
        return "cannot write --vtk " + *why;
    return std::nullopt;
}

void VtkOutput::save(ArchiveWriter& out) { out(series_.entries(), last_written_, error_); }

void VtkOutput::restore(const State&, long long, ArchiveReader& in) {
    std::vector<vtk::CollectionEntry> entries;
    in(entries, last_written_, error_);
    series_.restore_entries(std::move(entries));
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

} // namespace viruraz::run
