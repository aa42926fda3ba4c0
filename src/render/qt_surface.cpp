// Qt raster surface: one painter per plot on a QImage, aliased cosmetic lines in the source
// composition mode (what a line draws replaces what was there), twips scaled to logical pixels.
#include "render/qt_surface.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <cmath>

namespace viruraz {

namespace {

// The image's size in device pixels for one logical extent.
int device_extent(qreal logical, qreal dpr) { return int(std::ceil(logical * dpr)); }

bool finite(float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

} // namespace

QRgb QtSurface::to_qrgb(Colour c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QtSurface::QtSurface(qreal device_pixel_ratio) {
    // The ratio comes from the screen; anything but a positive finite number stands for 1.
    const qreal dpr =
        std::isfinite(device_pixel_ratio) && device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
    const qreal w = kAreaWidth / kTwipsPerPixel;  // 641 logical pixels
    const qreal h = kAreaHeight / kTwipsPerPixel; // 561 logical pixels
    image_        = QImage(device_extent(w, dpr), device_extent(h, dpr), QImage::Format_RGB32);
    image_.setDevicePixelRatio(dpr);
    image_.fill(to_qrgb(kBackground));

    pen_.setWidth(0); // cosmetic: one device pixel
    pen_.setStyle(Qt::SolidLine);
    pen_.setCapStyle(Qt::SquareCap); // a line covers both of its end pixels
}

QtSurface::~QtSurface() {
    if (painter_.isActive())
        painter_.end();
}

Colour QtSurface::background() const { return kBackground; }
Colour QtSurface::foreground() const { return kForeground; }

QPoint QtSurface::device_pixel(float x, float y) const {
    const qreal dpr = image_.devicePixelRatio();
    return {int(std::floor(qreal(x) * dpr / kTwipsPerPixel)),
            int(std::floor(qreal(y) * dpr / kTwipsPerPixel))};
}

// Device pixels are whole, as on any raster: a twip point goes to the pixel it lies in,
// ⌊x·dpr/15⌋, and the painter gets the point a quarter pixel inside that pixel, where Qt's rules
// for the ends of lines (rounding down) and for single points (rounding to nearest) agree.
// Far points stay far: the painter clips what lies outside the image.
QPointF QtSurface::logical(float x, float y) const {
    const qreal dpr = image_.devicePixelRatio();
    return {(std::floor(qreal(x) * dpr / kTwipsPerPixel) + 0.25) / dpr,
            (std::floor(qreal(y) * dpr / kTwipsPerPixel) + 0.25) / dpr};
}

void QtSurface::open_painter() {
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, false);
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    pen_rgb_ = to_qrgb(kForeground);
    pen_.setColor(QColor::fromRgb(pen_rgb_));
    painter_.setPen(pen_);
}

// A new pen only when the colour changes: the arrows of one node and the segments of one
// isobar level share theirs.
void QtSurface::use_pen(QRgb rgb) {
    if (rgb == pen_rgb_)
        return;
    pen_rgb_ = rgb;
    pen_.setColor(QColor::fromRgb(rgb));
    painter_.setPen(pen_);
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

void QtSurface::line(float x1, float y1, float x2, float y2) { line(x1, y1, x2, y2, kForeground); }

void QtSurface::line(float x1, float y1, float x2, float y2, Colour c) {
    // A line without finite ends has no place on the area; endpoints far outside it are
    // clipped by the painter, which keeps the visible part.
    if (!finite(x1, y1, x2, y2))
        return;
    paint([&] {
        use_pen(to_qrgb(c));
        painter_.drawLine(QLineF(logical(x1, y1), logical(x2, y2)));
    });
}

void QtSurface::set_point(float x, float y) { set_point(x, y, kForeground); }

void QtSurface::set_point(float x, float y, Colour c) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    text_x_ = x;
    text_y_ = y;
    // A line of no length covers exactly the pixel a line end would.
    paint([&] {
        use_pen(to_qrgb(c));
        painter_.drawLine(QLineF(logical(x, y), logical(x, y)));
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
        const QPointF at = logical(text_x_, text_y_);
        painter_.drawText(QRectF(at, QSizeF(1e6, 1e6)),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                          QString::fromUtf8(text.data(), qsizetype(text.size())));
    });
}

} // namespace viruraz
