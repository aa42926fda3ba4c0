// A plot of the current state as a PNG file, for runs without a window: the colour table, the
// view fitting and one plot drawn into a QtSurface of 641 × 561 pixels, encoded in memory, then
// written to a temporary file beside the target and renamed over it, so a reader never sees
// half a picture.
#pragma once

#include "display/plots.hpp"
#include "render/qt_surface.hpp"
#include "resultfile/replacing_file.hpp"
#include "state/result.hpp"
#include "state/state.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QImage;

namespace viruraz {

// Why no PNG file can be written at path (empty, a folder, a missing or unwritable folder), or
// nothing. It makes and removes a temporary file in the folder, as the writing will.
std::optional<std::string> check_png_path(const std::string& path);

// The file of the frame after step nt in folder: folder/frame_000100.png (six digits at least).
std::string frame_path(const std::string& folder, long long nt);

// The image encoded as PNG in memory, then written through a ReplacingFile: the encoder never
// meets the disk, so a full disk is one error of the file (naming it and the system's reason),
// not the encoder's. Returns why it failed, leaving no file behind, or nothing.
std::optional<std::string> write_png_file(const QImage& image, const std::string& path,
                                          Links links = Links::followed);

// The picture of g saved as PNG at path, as write_png_file.
std::optional<std::string> write_surface_png(const QtSurface& g, const std::string& path,
                                             Links links = Links::followed);

// The surfaces of a plot's pictures, drawn into again for each: the plot on a surface of the
// drawing area's size, so that its pixels are those of a picture without a bar (a line leaving a
// wider image is cut elsewhere, and its last pixels inside may differ), and, when x asks for the
// bar and the plot has one, a surface kBarStrip twips wider that takes them with the bar beside.
class PictureSurfaces {
public:
    PictureSurfaces(Plot plot, const PlotExtras& x);
    // The plot as fit_and_draw draws it with the extras x, and its bar; returns the picture.
    const QtSurface& draw(const State& s, Plot plot, const ViewParams& view, const PlotExtras& x,
                          View& w);
    const QtSurface& picture() const { return wide_ ? *wide_ : area_; }

private:
    QtSurface area_;
    std::unique_ptr<QtSurface> wide_;
};

// The plot of s with a fresh colour table and view (and the extras x), drawn into a fresh
// QtSurface (device pixel ratio 1) and saved as PNG at path. Returns why it failed, leaving no
// file behind, or nothing.
std::optional<std::string> write_plot_png(const State& s, Plot plot, const ViewParams& view,
                                          const std::string& path, const PlotExtras& x = {});

// The same picture as write_plot_png draws, as the bytes of a PNG file; or why it failed.
Result<std::string> plot_png_bytes(const State& s, Plot plot, const ViewParams& view,
                                   const PlotExtras& x = {});

} // namespace viruraz
