// Reading and writing the window placement. A damaged store never keeps the program from
// starting: every value that cannot place a visible window is replaced by its default.
#include "app/placement.hpp"

#include "state/numeric.hpp"

#include <QSettings>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace viruraz {

namespace {

constexpr const char* kGroup   = "Settings";
constexpr const char* kFigures = "Figures"; // "1" while the figures panel is shown
constexpr const char *kLeft = "MainLeft", *kTop = "MainTop", *kWidth = "MainWidth",
                     *kHeight = "MainHeight";

// Largest position or extent the toolkit accepts, in twips (QWIDGETSIZE_MAX pixels).
constexpr float kMaxTwips = float(QWIDGETSIZE_MAX) * kTwipsPerPixel;

int pixels(float twips) { return int(std::lround(twips / kTwipsPerPixel)); }

} // namespace

std::unique_ptr<QSettings> open_placement_store() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kOrganisation,
                                       kAppTitle);
}

std::optional<float> placement_value(const QVariant& stored, bool extent) {
    if (!stored.isValid())
        return std::nullopt;
    const Result<float> twips = single_number(stored.toString().trimmed().toStdString());
    if (!twips || std::fabs(*twips) > kMaxTwips)
        return std::nullopt;
    if (extent && *twips < kMinExtentTwips)
        return std::nullopt;
    return *twips;
}

Placement read_placement(QSettings& store) {
    Placement p;
    store.beginGroup(kGroup);
    p.left   = placement_value(store.value(kLeft), false).value_or(p.left);
    p.top    = placement_value(store.value(kTop), false).value_or(p.top);
    p.width  = placement_value(store.value(kWidth), true).value_or(p.width);
    p.height = placement_value(store.value(kHeight), true).value_or(p.height);
    store.endGroup();
    return p;
}

void write_placement(QSettings& store, const Placement& p) {
    store.beginGroup(kGroup);
    store.setValue(kLeft, single_text(p.left));
    store.setValue(kTop, single_text(p.top));
    store.setValue(kWidth, single_text(p.width));
    store.setValue(kHeight, single_text(p.height));
    store.endGroup();
}

QString single_text(float value) { return QString::fromStdString(shortest_text(value)); }

Placement placement_of(const QWidget& w) {
    return {float(w.x() * kTwipsPerPixel), float(w.y() * kTwipsPerPixel),
            float(w.width() * kTwipsPerPixel), float(w.height() * kTwipsPerPixel)};
}

void place(QWidget& w, const Placement& p) {
    w.move(pixels(p.left), pixels(p.top));
    w.resize(pixels(p.width), pixels(p.height));
}

bool read_figures_shown(QSettings& store) {
    store.beginGroup(kGroup);
    const bool shown = store.value(kFigures).toString() == QStringLiteral("1");
    store.endGroup();
    return shown;
}

void write_figures_shown(QSettings& store, bool shown) {
    store.beginGroup(kGroup);
    store.setValue(kFigures, shown ? QStringLiteral("1") : QStringLiteral("0"));
    store.endGroup();
}

} // namespace viruraz
