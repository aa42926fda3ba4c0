// The window's placement in the per-user settings store: left, top, width and height in twips
// (15 twips per logical pixel), each kept as the decimal text of a single-precision number
// under the application "dader", group "Settings".
#pragma once

#include <QString>
#include <memory>
#include <optional>

class QSettings;
class QVariant;
class QWidget;

namespace viruraz {

inline constexpr const char* kOrganisation = "Viruraz"; // folder of the settings store
inline constexpr const char* kAppTitle     = "dader";   // application title: store, messages
inline constexpr int kTwipsPerPixel        = 15;        // twips per logical pixel

// Shortest side, in twips, that still shows a usable window (100 pixels); a stored width or
// height below it would make the window vanish and counts as damaged.
inline constexpr float kMinExtentTwips = 1500;

struct Placement {
    float left   = 1000; // twips from the left of the screen to the window
    float top    = 1000; // twips from the top of the screen to the window
    float width  = 12800;
    float height = 10240;
};

// The settings store of the window placement (per user, under kOrganisation / kAppTitle). A
// store file larger than 64 KiB is damaged: it is renamed to "<file>.damaged" unread, and the
// store opened is empty (the defaults).
std::unique_ptr<QSettings> open_placement_store();

// A stored value as twips, or nothing when it is missing, not a number, not finite, beyond
// what the toolkit can place, or (for an extent) below kMinExtentTwips.
std::optional<float> placement_value(const QVariant& stored, bool extent);

// The stored placement, each value that is missing or damaged replaced by its default.
Placement read_placement(QSettings& store);

// Writes the four values as decimal texts of single-precision numbers.
void write_placement(QSettings& store, const Placement& p);

// Decimal text of a single-precision number, as short as reads back the same ("1005").
QString single_text(float value);

// The window's placement now: its position with the frame, its size without it; the very
// placement last applied by place() while the window stands where that put it.
Placement placement_of(const QWidget& w);

// Moves the window to left, top, then sizes it to width, height; a placement whose title bar
// could not be reached on any screen (or of a size far beyond the desktop) is brought onto the
// available area of the nearest screen instead, no larger than it. The store is not changed.
void place(QWidget& w, const Placement& p);

// Whether the figures panel was shown when the window last closed (the value "1" beside the
// placement), and the writing of it.
bool read_figures_shown(QSettings& store);
void write_figures_shown(QSettings& store, bool shown);

// What the window stores when it closes: the placement and whether the figures panel is shown,
// and nothing else. Keys of the store that the window does not use (left by another version,
// or by damage) are dropped, so that the store stays a few short lines.
void write_window_store(QSettings& store, const Placement& p, bool figures_shown);

} // namespace viruraz
