// Pictures of a run through the Qt raster surface: the same plots as the window's.
#include "run/pictures.hpp"

#include "render/plot_png.hpp"
#include "render/qt_surface.hpp"
#include "run/observers.hpp"

#include <fmt/format.h>
#include <utility>

namespace viruraz::run {

Pictures::Pictures(Plot plot, const ViewParams& view, std::string png, std::string frames,
                   long long frame_every, const PlotExtras& x)
    : plot_(plot), view_(view), extras_(x), w_(std::make_unique<View>()), png_(std::move(png)),
      frames_(std::move(frames)), frame_every_(frame_every) {
    set_color(*w_);
}

std::optional<std::string> Pictures::unwritable() const {
    if (!png_.empty())
        if (auto why = check_png_path(png_))
            return "--png: " + *why;
    if (!frames_.empty())
        if (auto why = check_png_path(frame_path(frames_, 0)))
            return "--frames: " + *why;
    return std::nullopt;
}

// Frames at every multiple of frame_every_ up to the last step, named as frame_path names.
bool Pictures::writes_frame(const std::string& name, long long steps) const {
    const long long k = numbered_step(name, "frame_", ".png");
    return !frames_.empty() && k >= 1 && k <= steps && k % frame_every_ == 0
           && name == frame_path("", k);
}

std::optional<std::string> Pictures::targets_unwritable(long long steps) const {
    if (frames_.empty())
        return std::nullopt;
    const auto will_write = [&](const std::string& name) { return writes_frame(name, steps); };
    if (auto why = unusable_entry(frames_, will_write))
        return "cannot write --frames " + *why;
    return std::nullopt;
}

std::optional<std::string> Pictures::write(const State& s, const std::string& path, Links links) {
    PictureSurfaces surfaces(plot_, extras_);
    return write_surface_png(surfaces.draw(s, plot_, view_, extras_, *w_), path, links);
}

StepAction Pictures::on_step(const State& s, const StepRecord& r) {
    if (frames_.empty() || r.step % frame_every_ != 0 || !frame_error_.empty())
        return StepAction::go_on;
    // A frame that cannot be written ends the frames, not the run; the end reports it. The
    // frame's name is the run's own: a link found there is replaced, not written through.
    if (const auto error = write(s, frame_path(frames_, r.step), Links::replaced))
        frame_error_ = fmt::format("--frames stopped at step {}: {}", r.step, *error);
    return StepAction::go_on;
}

std::optional<std::string> Pictures::on_end(const State& s, const RunOutcome& outcome) {
    if (!frame_error_.empty())
        return frame_error_;
    // The picture of a field worth keeping, as with --save: not after an overflow or a signal.
    if (png_.empty() || !outcome.complete())
        return std::nullopt;
    if (const auto error = write(s, png_, Links::followed))
        return "cannot write --png " + *error;
    return std::nullopt;
}

} // namespace viruraz::run
