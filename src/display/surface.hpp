// The drawing surface every plot draws into: an area of 9615 × 8415 twips (1/1440 inch),
// origin at the top-left corner, y downward. It never scales; callers pass twips.
#pragma once

#include <cstdint>
#include <string_view>

namespace viruraz {

using Colour = std::uint32_t; // red + 256·green + 65536·blue

inline constexpr float kAreaWidth  = 9615; // twips
inline constexpr float kAreaHeight = 8415;

struct Surface {
    virtual ~Surface()                                                  = default;
    virtual void clear()                                                = 0; // background colour
    virtual void line(float x1, float y1, float x2, float y2)           = 0; // foreground colour
    virtual void line(float x1, float y1, float x2, float y2, Colour c) = 0;
    virtual void set_point(float x, float y) = 0; // foreground; moves the text position too
    virtual void set_point(float x, float y, Colour c) = 0;
    virtual void print(std::string_view text)          = 0; // top-left at the text position, UTF-8

    // The rectangle from (x1, y1) to (x2, y2) shows the background colour: what lies behind a
    // colour bar. A surface that cannot clear a part of itself leaves it as it is.
    virtual void clear_rect(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/) {}

    // A plot brackets its drawing with these, so that a surface may keep its drawing tools open
    // from the first operation of the plot to the last. They may nest; every operation works
    // outside them as well. By default they do nothing.
    virtual void begin_plot() {}
    virtual void end_plot() {}
};

// Opens a plot on a surface for the lifetime of the scope.
class PlotScope {
public:
    explicit PlotScope(Surface& g) : g_(g) { g_.begin_plot(); }
    ~PlotScope() { g_.end_plot(); }
    PlotScope(const PlotScope&)            = delete;
    PlotScope& operator=(const PlotScope&) = delete;

private:
    Surface& g_;
};

} // namespace viruraz
