// A plot of the current state as a PNG file, for runs without a window: the colour table, the
// view fitting and one plot drawn into a QtSurface of 641 × 561 pixels, then written to a
// temporary file beside the target and renamed over it, so a reader never sees half a picture.
#pragma once

#include "display/display.hpp"
#include "state/state.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace viruraz {

enum class PlotKind { vectors, isobars, grid };

// The kind named "vectors", "isobars" or "grid"; otherwise nothing, and error tells why.
std::optional<PlotKind> parse_plot_kind(std::string_view text, std::string& error);
const char* plot_kind_name(PlotKind kind);

// Why no PNG file can be written at path (empty, a folder, a missing or unwritable folder), or
// nothing. It makes and removes a temporary file in the folder, as the writing will.
std::optional<std::string> check_png_path(const std::string& path);

// The file of the frame after step nt in folder: folder/frame_000100.png (six digits at least).
std::string frame_path(const std::string& folder, long long nt);

// set_color, co_maxmin, l_init and the plot of that kind into g (grid: mesh_ij, drawn over
// what g shows; vectors and isobars clear it first).
void draw_plot(State& s, PlotKind kind, const ViewTexts& view, Surface& g);

class QtSurface;

// The picture of g saved as PNG at path, through a temporary file renamed over the target.
// Returns why it failed, leaving no file behind, or nothing.
std::optional<std::string> write_surface_png(const QtSurface& g, const std::string& path);

// draw_plot into a fresh QtSurface (device pixel ratio 1), saved as PNG at path. Returns why it
// failed, leaving no file behind, or nothing.
std::optional<std::string> write_plot_png(State& s, PlotKind kind, const ViewTexts& view,
                                          const std::string& path);

} // namespace viruraz
