// A surface that draws nothing and keeps every operation in the order made, for tests of the
// plots: the kind, the coordinates in twips, the colour (none: the foreground) and the text.
#pragma once

#include "display/surface.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viruraz {

struct Primitive {
    enum class Kind { clear, line, point, print };
    Kind kind;
    float x1 = 0, y1 = 0;         // line start, or the point; a part cleared: its corners
    float x2 = 0, y2 = 0;         // line end
    std::optional<Colour> colour; // given colour; none for the foreground
    std::string text;             // of print
};

class RecordingSurface final : public Surface {
public:
    std::vector<Primitive> primitives;
    int plots_begun = 0, plots_ended = 0; // begin_plot and end_plot calls

    void clear() override {
        primitives.push_back({Primitive::Kind::clear, 0, 0, 0, 0, std::nullopt, {}});
    }
    void clear_rect(float x1, float y1, float x2, float y2) override {
        primitives.push_back({Primitive::Kind::clear, x1, y1, x2, y2, std::nullopt, {}});
    }
    void line(float x1, float y1, float x2, float y2) override {
        primitives.push_back({Primitive::Kind::line, x1, y1, x2, y2, std::nullopt, {}});
    }
    void line(float x1, float y1, float x2, float y2, Colour c) override {
        primitives.push_back({Primitive::Kind::line, x1, y1, x2, y2, c, {}});
    }
    void set_point(float x, float y) override {
        primitives.push_back({Primitive::Kind::point, x, y, x, y, std::nullopt, {}});
    }
    void set_point(float x, float y, Colour c) override {
        primitives.push_back({Primitive::Kind::point, x, y, x, y, c, {}});
    }
    void print(std::string_view text) override {
        primitives.push_back({Primitive::Kind::print, 0, 0, 0, 0, std::nullopt, std::string(text)});
    }
    void begin_plot() override { ++plots_begun; }
    void end_plot() override { ++plots_ended; }

    // The operations of one kind, in order.
    std::vector<Primitive> of_kind(Primitive::Kind kind) const {
        std::vector<Primitive> out;
        for (const auto& p : primitives)
            if (p.kind == kind)
                out.push_back(p);
        return out;
    }
    std::size_t count(Primitive::Kind kind) const {
        std::size_t n = 0;
        for (const auto& p : primitives)
            n += p.kind == kind;
        return n;
    }
};

} // namespace viruraz
