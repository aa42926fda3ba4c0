// The force history as a chart in a PNG file: Cd above, Cl below, each against t, the raw
// history as a thin line and its smoothed form (the ten-step oscillation of the pressure solve
// removed) over it. Drawn with Qt Charts, so it needs Qt's widgets: this is the one part of the
// measurements that does, and it is a library of its own.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace viruraz {

class ForceTrace;

// Why no chart can be written at path (a folder, a missing or unwritable folder), or nothing;
// found by making and dropping the temporary file the writing will use.
std::optional<std::string> check_chart_path(const std::string& path);

// Writes the chart to path (through a temporary file renamed over it). Creates an offscreen
// application for the call if the program has none; a program that has one must have made a
// QApplication. Steps whose forces are not finite (a run that overflowed) are left out.
// Returns why the file could not be written, or nothing. Drawn from a run's thinned history
// (analysis/trace.hpp: every step while the run is short), or from a whole history.
std::optional<std::string> write_force_chart(const std::string& path, const ForceTrace& trace,
                                             const std::string& title);
std::optional<std::string> write_force_chart(const std::string& path, std::span<const double> t,
                                             std::span<const double> cd, std::span<const double> cl,
                                             const std::string& title);

} // namespace viruraz
