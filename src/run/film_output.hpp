// A film of a run (--film FILE, --film-every N, --film-fps F): the plot of the field after every
// N-th step, drawn as --png draws it, encoded as the container of the file's extension asks
// (.mp4, .webm, .gif). The frames are drawn by the run's thread and encoded by a thread of the
// film's own, which takes them in order from a queue of a few frames: the run waits only when
// the encoder is that far behind. The film replaces its target when the run ends, also when a
// signal or an overflow ends it early: it then plays up to its last frame, which is never a
// diverged field.
#pragma once

#include "display/plots.hpp"
#include "film/film.hpp"
#include "resultfile/replacing_file.hpp"
#include "run/steps.hpp"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace viruraz {
class PictureSurfaces;
}

namespace viruraz::run {

class FilmOutput : public RunObserver {
public:
    // The film's file opened (as a temporary file beside it) and its encoder started, or why
    // not, naming --film.
    static Result<std::unique_ptr<FilmOutput>> open(const std::filesystem::path& path, Plot plot,
                                                    const ViewParams& view, long long every,
                                                    double fps, const PlotExtras& x = {});
    ~FilmOutput() override;

    // The container a name asks for, or why it asks for none (for the option checks).
    static std::optional<std::string> unusable_name(const std::filesystem::path& path);

    StepAction on_step(const State& s, const StepRecord& r) override;
    std::optional<std::string> on_end(const State& s, const RunOutcome& outcome) override;

    long long frames() const;

private:
    FilmOutput(ReplacingFile file, Plot plot, const ViewParams& view, long long every,
               const PlotExtras& x);
    void draw(const State& s);
    void encode(); // the encoder's thread
    void stop_encoder();

    ReplacingFile file_;
    Plot plot_;
    ViewParams view_;
    PlotExtras extras_; // as the pictures take them
    long long every_;
    std::unique_ptr<View> w_;                   // colour table and fitted view
    std::unique_ptr<PictureSurfaces> surfaces_; // drawn into again for every frame
    std::unique_ptr<film::FilmWriter> writer_;  // the encoder's thread's until it is joined
    int width_ = 0, height_ = 0;                // of the pictures
    std::string error_;                         // the first frame that could not be written

    // Frames drawn and not yet encoded, in order; the encoder's first error.
    static constexpr std::size_t kQueued = 3;
    std::mutex m_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint32_t>> queue_;
    std::vector<std::vector<std::uint32_t>> spare_; // encoded frames' buffers, to draw into again
    bool closing_ = false;
    std::string encode_error_;
    std::thread encoder_;
};

} // namespace viruraz::run
