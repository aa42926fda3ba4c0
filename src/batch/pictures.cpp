// Pictures of a batch run through the Qt raster surface: the same plots as the window's.
#include "batch/pictures.hpp"

#include "display/vorticity_plot.hpp"
#include "render/plot_png.hpp"
#include "render/qt_surface.hpp"

#include <fmt/format.h>
#include <utility>

namespace viruraz::batch {

std::optional<Picture> parse_picture(std::string_view text, std::string& error) {
    if (text == "vorticity")
        return Picture::vorticity;
    std::string why;
    if (const auto kind = parse_plot_kind(text, why)) {
        switch (*kind) {
        case PlotKind::vectors:
            return Picture::vectors;
        case PlotKind::isobars:
            return Picture::isobars;
        case PlotKind::grid:
            return Picture::grid;
        }
    }
    error = fmt::format("unknown plot \"{}\": expected vectors, isobars, grid or vorticity", text);
    return std::nullopt;
}

void draw_picture(State& s, Picture picture, const ViewTexts& view, Surface& g) {
    switch (picture) {
    case Picture::vectors:
        draw_plot(s, PlotKind::vectors, view, g);
        return;
    case Picture::isobars:
        draw_plot(s, PlotKind::isobars, view, g);
        return;
    case Picture::grid:
        g.clear();
        draw_plot(s, PlotKind::grid, view, g);
        return;
    case Picture::vorticity:
        set_color(s);
        co_maxmin(s);
        l_init(s, view);
        vorticity_plot(s, g);
        return;
    }
}

// The view's texts read back to the very numbers of the view, so l_init sees the same values.
Pictures::Pictures(State& s, Picture picture, const ViewParams& view, std::string png,
                   std::string frames, long long frame_every)
    : s_(s), picture_(picture), scale_(shortest_text(view.scale)), xo_(shortest_text(view.xo)),
      yo_(shortest_text(view.yo)), png_(std::move(png)), frames_(std::move(frames)),
      frame_every_(frame_every) {}

std::optional<std::string> Pictures::unwritable() const {
    if (!png_.empty())
        if (auto why = check_png_path(png_))
            return "--png: " + *why;
    if (!frames_.empty())
        if (auto why = check_png_path(frame_path(frames_, 0)))
            return "--frames: " + *why;
    return std::nullopt;
}

std::optional<std::string> Pictures::write(const std::string& path) {
    QtSurface surface;
    draw_picture(s_, picture_, ViewTexts{scale_, xo_, yo_}, surface);
    return write_surface_png(surface, path);
}

StepAction Pictures::on_step(const State&, const StepRecord& r) {
    if (frames_.empty() || r.step % frame_every_ != 0 || !frame_error_.empty())
        return StepAction::go_on;
    // A frame that cannot be written ends the frames, not the run; the end reports it.
    if (const auto error = write(frame_path(frames_, r.step)))
        frame_error_ = fmt::format("frames stopped at step {}: {}", r.step, *error);
    return StepAction::go_on;
}

std::optional<std::string> Pictures::on_end(const State&, const RunOutcome& outcome) {
    if (!frame_error_.empty())
        return frame_error_;
    // The picture of a field worth keeping, as with --save: not after an overflow or a signal.
    if (png_.empty() || !outcome.complete())
        return std::nullopt;
    if (const auto error = write(png_))
        return "cannot write --png " + *error;
    return std::nullopt;
}

} // namespace viruraz::batch
