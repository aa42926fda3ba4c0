// Pictures of a batch run: the plot of the last field as a PNG file, and numbered frames every
// N steps for a film of the flow. Drawn by the window's own plots into the Qt raster surface,
// with no display needed.
#pragma once

#include "batch/run.hpp"
#include "display/display.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace viruraz::batch {

enum class Picture { vectors, isobars, grid, vorticity };

// The picture named "vectors", "isobars", "grid" or "vorticity"; otherwise nothing, and error
// tells why.
std::optional<Picture> parse_picture(std::string_view text, std::string& error);

// What the picture shows, drawn afresh into g with the colour table and the view fitted to the
// state's field: vectors and isobars as the window draws them, the grid alone on a cleared
// area, the vorticity contours.
void draw_picture(State& s, Picture picture, const ViewTexts& view, Surface& g);

// The picture of the field after the last step (--png), and frames after every N-th step of
// the run (--frames, --frame-every). The state is the run's own: drawing writes only its
// display copies, extents and transform, which the solver never reads.
class Pictures : public RunObserver {
public:
    Pictures(State& s, Picture picture, const ViewParams& view, std::string png, std::string frames,
             long long frame_every);

    // Why the PNG file or the frames folder cannot be written, or nothing.
    std::optional<std::string> unwritable() const;

    StepAction on_step(const State& s, const StepRecord& r) override;
    std::optional<std::string> on_end(const State& s, const RunOutcome& outcome) override;

private:
    std::optional<std::string> write(const std::string& path);

    State& s_;
    Picture picture_;
    std::string scale_, xo_, yo_; // the view texts, kept alive for ViewTexts
    std::string png_, frames_;
    long long frame_every_;
    std::string frame_error_; // the first frame that could not be written
};

} // namespace viruraz::batch
