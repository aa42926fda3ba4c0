// Work arrays of the wavefront pressure sweep: p, the Laplacian coefficients and the right-hand
// side copied into a skewed layout where each anti-diagonal j + 2i = d is contiguous in i
// (docs/method.md, "The wavefront twin of the pressure sweep").
#pragma once

#include <array>
#include <cstdint>

namespace viruraz {

struct PoissWave {
    // Cells (i, j), i = 1..ny, j = 1..nx+1, every node the sweep reads or writes; diagonal d
    // holds its cells in order of i, one diagonal after the other without gaps; kPad spare cells
    // at both ends.
    static constexpr int kRingsMax = 500, kRaysMax = 300; // ny, nx + 1 at the fixed bounds
    static constexpr int kPad   = 16;
    static constexpr int kCells = kRingsMax * kRaysMax + 2 * kPad;
    static constexpr int kDiags = kRaysMax + 2 * kRingsMax + 1; // d = 0 .. nx + 1 + 2·ny

    using Cells = std::array<double, kCells>;
    alignas(64) Cells p{}; // pressure
    alignas(64) Cells c1{}, c2{}, c3{}, c4{}, c5{};
    alignas(64) Cells rhs{};   // rhsp
    alignas(64) Cells delta{}; // the corrections δ of the last sweep, for the in-order sum

    std::array<std::int32_t, kDiags> base{};     // cell (i, j) is at base[j + 2i] + i
    std::array<std::int32_t, kDiags> lo{}, hi{}; // swept i on diagonal d: lo[d]..hi[d]
    int nx = 0, ny = 0;                          // the counts the layout was made for

    std::int32_t at(int i, int j) const { return base[j + 2 * i] + i; }
};

} // namespace viruraz
