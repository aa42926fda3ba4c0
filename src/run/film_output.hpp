// A film of a run (--film FILE, --film-every N, --film-fps F): the plot of the field after every
// N-th step, drawn as --png draws it, encoded as the container of the file's extension asks
// (.mp4, .webm, .gif). The film replaces its target when the run ends, also when a signal or an
// overflow ends it early: it then plays up to its last frame, which is never a diverged field.
#pragma once

#include "display/plots.hpp"
#include "film/film.hpp"
#include "resultfile/replacing_file.hpp"
#include "run/steps.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace viruraz::run {

class FilmOutput : public RunObserver {
public:
    // The film's file opened (as a temporary file beside it) and its encoder started, or why
    // not, naming --film.
    static Result<std::unique_ptr<FilmOutput>> open(const std::filesystem::path& path, Plot plot,
                                                    const ViewParams& view, long long every,
                                                    double fps);
    ~FilmOutput() override;

    // The container a name asks for, or why it asks for none (for the option checks).
    static std::optional<std::string> unusable_name(const std::filesystem::path& path);

    StepAction on_step(const State& s, const StepRecord& r) override;
    std::optional<std::string> on_end(const State& s, const RunOutcome& outcome) override;

    long long frames() const;

private:
    FilmOutput(ReplacingFile file, Plot plot, const ViewParams& view, long long every);
    std::optional<std::string> frame(const State& s);

    ReplacingFile file_;
    Plot plot_;
    ViewParams view_;
    long long every_;
    std::unique_ptr<View> w_; // colour table and fitted view
    std::unique_ptr<film::FilmWriter> writer_;
    std::string error_; // the first frame that could not be written
};

} // namespace viruraz::run
