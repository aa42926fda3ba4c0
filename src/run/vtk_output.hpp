// VTK files of a run for ParaView (--vtk DIR, --vtk-every N): the field every N steps and
// after the last one as field_<step>.vts, the collection fields.pvd rewritten after each, so an
// interrupted run leaves a collection of every file it wrote, and the wall at the end as
// wall.vtp. With --steps 0 the field as set up or loaded is written: a result file converted.
#pragma once

#include "run/steps.hpp"
#include "vtk/vtk_files.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace viruraz::run {

class VtkOutput : public RunObserver {
public:
    VtkOutput(std::filesystem::path folder, long long every)
        : series_(std::move(folder)), every_(every) {}

    // Why the folder cannot take the files, or nothing.
    std::optional<std::string> unwritable() const;
    // Why an entry of the folder that a run of `steps` steps will replace (a field file, the
    // collection, the wall) cannot take a finished file, or nothing.
    std::optional<std::string> targets_unwritable(long long steps) const;
    // The folder, and whether a run of `steps` steps writes a file of that name into it.
    const std::filesystem::path& folder() const { return series_.folder(); }
    bool writes(const std::string& name, long long steps) const;

    StepAction on_step(const State& s, const StepRecord& r) override;
    // The field after the last step unless it is written already, and the wall; only after a
    // run that ended as it should, as the saved field. Files written before stay listed.
    std::optional<std::string> on_end(const State& s, const RunOutcome& outcome) override;
    // The files listed so far in the collection, the last one written and the first error.
    void save(ArchiveWriter& out) override;
    void restore(const State& s, long long steps, ArchiveReader& in) override;

private:
    vtk::FieldSeries series_;
    long long every_;
    long long last_written_ = -1; // step of the last grid file
    std::string error_;           // the first file that could not be written
};

} // namespace viruraz::run
