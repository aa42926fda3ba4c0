// Qt raster surface: one painter per plot on a QImage, aliased cosmetic lines in the source
// composition mode (what a line draws replaces what was there), twips scaled to logical pixels.
#include "render/qt_surface.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <utility>

namespace viruraz {

namespace {

// The image's size in device pixels for one logical extent.
int device_extent(qreal logical, qreal dpr) { return int(std::ceil(logical * dpr)); }

} // namespace

QRgb QtSurface::to_qrgb(Colour c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QtSurface::QtSurface(qreal device_pixel_ratio, float width) {
    // The ratio comes from the screen; anything but a positive finite number stands for 1.
    const qreal dpr =
        std::isfinite(device_pixel_ratio) && device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
    const qreal w = width / kTwipsPerPixel;       // 641 logical pixels for the area alone
    const qreal h = kAreaHeight / kTwipsPerPixel; // 561 logical pixels
    image_        = QImage(device_extent(w, dpr), device_extent(h, dpr), QImage::Format_RGB32);
    image_.setDevicePixelRatio(dpr);
    image_.fill(to_qrgb(kBackground));
    dpr_     = dpr;
    inv_dpr_ = 1 / dpr;
}

QtSurface::~QtSurface() {
    if (painter_.isActive())
        painter_.end();
}

void QtSurface::set_image(QImage image) {
    Q_ASSERT(plot_depth_ == 0 && !painter_.isActive());
    Q_ASSERT(image.size() == image_.size());
    image_ = std::move(image);
}

void QtSurface::paste(const QImage& picture) {
    Q_ASSERT(picture.height() == image_.height() && picture.width() <= image_.width());
    paint([&] { painter_.drawImage(QPointF(0, 0), picture); }); // the source's pixels, as they are
}

Colour QtSurface::background() const { return kBackground; }
Colour QtSurface::foreground() const { return kForeground; }

// Device pixels are whole, as on any raster: a twip point goes to the pixel it lies in,
// ⌊x·dpr/15⌋ (kept as a real, so that a point far away stays far away).
qreal QtSurface::device_coord(float t) const {
    return std::floor(qreal(t) * dpr_ / kTwipsPerPixel);
}

QPoint QtSurface::device_pixel(float x, float y) const {
    return {int(device_coord(x)), int(device_coord(y))};
}

// The painter gets a device pixel as the point a quarter pixel inside it, where Qt's rules for
// the ends of lines (rounding down) and for single points (rounding to nearest) agree.
QPointF QtSurface::logical(qreal px, qreal py) const {
    return {(px + 0.25) * inv_dpr_, (py + 0.25) * inv_dpr_};
}

void QtSurface::open_painter() {
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, false);
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    pen_rgb_ = to_qrgb(kForeground);
    painter_.setPen(pen_for(pen_rgb_));
}

// One pen per colour, made once and kept, so that changing colour allocates nothing; a surface
// given ever new colours starts its store afresh now and then.
const QPen& QtSurface::pen_for(QRgb rgb) {
    const auto found = pens_.find(rgb);
    if (found != pens_.end())
        return found->second;
    if (pens_.size() >= kMaxPens)
        pens_.clear();
    QPen pen(QColor::fromRgb(rgb));
    pen.setWidth(0); // cosmetic: one device pixel
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap); // a line covers both of its end pixels
    return pens_.emplace(rgb, pen).first->second;
}

// The painter changes pen only when the colour changes: the four lines of an arrow and the
// segments of an isobar level share theirs.
void QtSurface::use_pen(QRgb rgb) {
    if (rgb == pen_rgb_)
        return;
    pen_rgb_ = rgb;
    painter_.setPen(pen_for(rgb));
}

template <class Paint> void QtSurface::paint(Paint&& op) {
    if (plot_depth_ > 0) {
        op();
        return;
    }
    open_painter();
    op();
    painter_.end();
}

void QtSurface::begin_plot() {
    if (plot_depth_++ == 0)
        open_painter();
}

void QtSurface::end_plot() {
    if (plot_depth_ == 0)
        return; // an end without a begin changes nothing
    if (--plot_depth_ == 0)
        painter_.end();
}

void QtSurface::clear() {
    paint([&] {
        painter_.fillRect(QRectF(QPointF(0, 0), image_.deviceIndependentSize()),
                          QColor::fromRgb(to_qrgb(kBackground)));
    });
}

void QtSurface::clear_rect(float x1, float y1, float x2, float y2) {
    // The device pixels the corners land on, the far ones left out: ⌊x1⌋..⌊x2⌋ − 1.
    const qreal px1 = device_coord(std::min(x1, x2)), py1 = device_coord(std::min(y1, y2));
    const qreal px2 = device_coord(std::max(x1, x2)), py2 = device_coord(std::max(y1, y2));
    if (!std::isfinite(px1) || !std::isfinite(py1) || !std::isfinite(px2) || !std::isfinite(py2))
        return;
    paint([&] {
        painter_.fillRect(
            QRectF(px1 * inv_dpr_, py1 * inv_dpr_, (px2 - px1) * inv_dpr_, (py2 - py1) * inv_dpr_),
            QColor::fromRgb(to_qrgb(kBackground)));
    });
}

void QtSurface::line(float x1, float y1, float x2, float y2) { line(x1, y1, x2, y2, kForeground); }

void QtSurface::line(float x1, float y1, float x2, float y2, Colour c) {
    const qreal px1 = device_coord(x1), py1 = device_coord(y1);
    const qreal px2 = device_coord(x2), py2 = device_coord(y2);
    // A line without finite ends has no place on the area.
    if (!std::isfinite(px1) || !std::isfinite(py1) || !std::isfinite(px2) || !std::isfinite(py2))
        return;
    // A line covers only pixels between its end pixels: one wholly beside the image draws
    // nothing. Ends far outside are clipped by the painter, which keeps the visible part.
    if (std::max(px1, px2) < 0 || std::min(px1, px2) >= image_.width() || std::max(py1, py2) < 0
        || std::min(py1, py2) >= image_.height())
        return;
    paint([&] {
        use_pen(to_qrgb(c));
        painter_.drawLine(QLineF(logical(px1, py1), logical(px2, py2)));
    });
}

void QtSurface::set_point(float x, float y) { set_point(x, y, kForeground); }

void QtSurface::set_point(float x, float y, Colour c) {
    const qreal px = device_coord(x), py = device_coord(y);
    if (!std::isfinite(px) || !std::isfinite(py))
        return;
    text_x_ = x;
    text_y_ = y;
    // A line of no length covers exactly the pixel a line end would.
    paint([&] {
        use_pen(to_qrgb(c));
        painter_.drawLine(QLineF(logical(px, py), logical(px, py)));
    });
}

void QtSurface::print(std::string_view text) {
    if (qGuiApp == nullptr) {
        qWarning("QtSurface::print: no QGuiApplication, so no fonts; the text \"%.*s\" is not "
                 "drawn (see render/offscreen.hpp)",
                 int(text.size()), text.data());
        return;
    }
    // The text position stays where it was; the letters alone are drawn, nothing behind them,
    // in whole pixels like the lines.
    paint([&] {
        use_pen(to_qrgb(kForeground));
        QFont font = QGuiApplication::font();
        font.setStyleStrategy(QFont::NoAntialias);
        painter_.setFont(font);
        const QPointF at = logical(device_coord(text_x_), device_coord(text_y_));
        painter_.drawText(QRectF(at, QSizeF(1e6, 1e6)),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                          QString::fromUtf8(text.data(), qsizetype(text.size())));
    });
}

} // namespace viruraz
