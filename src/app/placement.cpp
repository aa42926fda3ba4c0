// Reading and writing the window placement. A damaged store never keeps the program from
// starting: every value that cannot place a visible window is replaced by its default.
#include "app/placement.hpp"

#include "state/numeric.hpp"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace viruraz {

namespace {

constexpr const char* kGroup   = "Settings";
constexpr qint64 kLargestStore = 65536;     // bytes
constexpr const char* kFigures = "Figures"; // "1" while the figures panel is shown
constexpr const char *kLeft = "MainLeft", *kTop = "MainTop", *kWidth = "MainWidth",
                     *kHeight = "MainHeight";

// Largest position or extent the toolkit accepts, in twips (QWIDGETSIZE_MAX pixels).
constexpr float kMaxTwips = float(QWIDGETSIZE_MAX) * kTwipsPerPixel;

int pixels(float twips) { return int(std::lround(twips / kTwipsPerPixel)); }

// The placement last applied to a window and the pixels it gave, so that a window left where it
// was placed stores the very twips it was placed by (pixels round 1000 twips to 1005).
constexpr const char* kApplied = "viruraz_applied_placement";

// Height of the strip at the top of a window that must lie on a screen for the window to be
// reachable (its title bar), and the width of it that must, in pixels.
constexpr int kTitleStrip = 24, kGrip = 100;

// Whether the window's title bar can be reached on some screen's available area, and the
// window is no larger than twice the whole desktop (a size only a damaged store gives).
bool reachable(const QRect& want) {
    QRect desktop;
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        desktop |= screen->availableGeometry();
    if (screens.isEmpty() || want.width() > 2 * desktop.width()
        || want.height() > 2 * desktop.height())
        return screens.isEmpty();
    const QRect title(want.left(), want.top(), want.width(), kTitleStrip);
    for (const QScreen* screen : screens) {
        const QRect on = screen->availableGeometry() & title;
        if (on.height() == kTitleStrip && on.width() >= std::min(want.width(), kGrip))
            return true;
    }
    return false;
}

// The rectangle brought onto the available area of the screen nearest it (the primary one
// when it meets none): no larger than that area, wholly inside it.
QRect onto_screen(const QRect& want) {
    const QScreen* best = QGuiApplication::primaryScreen();
    long long most      = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect on = screen->availableGeometry() & want;
        if (!on.isEmpty() && (long long)(on.width()) * on.height() > most) {
            most = (long long)(on.width()) * on.height();
            best = screen;
        }
    }
    const QRect area = best->availableGeometry();
    const QSize size = want.size().boundedTo(area.size());
    const int left   = std::clamp(want.left(), area.left(), area.right() + 1 - size.width());
    const int top    = std::clamp(want.top(), area.top(), area.bottom() + 1 - size.height());
    return QRect(QPoint(left, top), size);
}

} // namespace

std::unique_ptr<QSettings> open_placement_store() {
    // The store's file, found before it is read: the file of the organisation alone (which
    // holds nothing) lies in the folder that holds the organisation's folder.
    const QString folder =
        QFileInfo(
            QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, "").fileName())
            .path();
    const QString file = folder + "/" + kOrganisation + "/" + kAppTitle + ".conf";
    // Four short values never fill more than a few hundred bytes: a store beyond kLargestStore
    // is damaged, and reading it (and writing it back) could take the program seconds. It is
    // set aside, kept for a look, and the window starts from the defaults.
    const QFileInfo info(file);
    if (info.exists() && info.size() > kLargestStore) {
        QFile::remove(file + ".damaged");
        QFile::rename(file, file + ".damaged");
    }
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
    const QVariantList applied = w.property(kApplied).toList();
    if (applied.size() == 5 && applied[4].toRect() == QRect(w.pos(), w.size()))
        return {applied[0].toFloat(), applied[1].toFloat(), applied[2].toFloat(),
                applied[3].toFloat()};
    return {float(w.x() * kTwipsPerPixel), float(w.y() * kTwipsPerPixel),
            float(w.width() * kTwipsPerPixel), float(w.height() * kTwipsPerPixel)};
}

void place(QWidget& w, const Placement& p) {
    const QRect want(pixels(p.left), pixels(p.top), pixels(p.width), pixels(p.height));
    const QRect at = reachable(want) ? want : onto_screen(want);
    w.move(at.topLeft());
    w.resize(at.size());
    // Only a placement applied as stored gives its twips back unchanged.
    if (at == want && QRect(w.pos(), w.size()) == want)
        w.setProperty(kApplied, QVariantList{p.left, p.top, p.width, p.height, want});
    else
        w.setProperty(kApplied, QVariant());
}

void write_window_store(QSettings& store, const Placement& p, bool figures_shown) {
    store.clear();
    write_placement(store, p);
    write_figures_shown(store, figures_shown);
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
