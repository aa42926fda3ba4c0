// The wake on the downstream axis (ray j = 1, the +x axis): the closed recirculation bubble
// behind the cylinder ends where u changes sign from negative to positive.
#pragma once

#include "state/state.hpp"

#include <optional>
#include <span>
#include <vector>

namespace viruraz {

// Distance of ring i from the centre along ray 1, i = 1..ny (index 0 is ring 1).
std::vector<double> axis_radii(const State& s);

// u on ray 1 at rings 1..ny.
std::vector<double> axis_velocity(const State& s);

// Length of the recirculation bubble, in diameters from the rear surface (radius r[0]):
// the crossing from negative to positive u after the outermost node with u < 0, interpolated
// linearly in r. Taking the outermost negative node ignores a sign that flickers in the
// nearly still fluid next to the rear wall. 0 when no node has u < 0; nothing when u is still
// negative at the last ring (the bubble reaches beyond the grid).
std::optional<double> recirculation_length(std::span<const double> r, std::span<const double> u);

} // namespace viruraz
