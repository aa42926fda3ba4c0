// The drawing surface as a Qt raster image: 9615 × 8415 twips at 15 twips per logical pixel
// (641 × 561 logical pixels), scaled by the device pixel ratio. Lines one pixel wide, solid,
// plain overwrite, no antialiasing. The image keeps its picture whether shown or not.
// A twip point (x, y) lands on the device pixel (⌊x·dpr/15⌋, ⌊y·dpr/15⌋); lines include both
// ends. Text needs a QGuiApplication (its fonts): see render/offscreen.hpp for programs without
// a window.
#pragma once

#include "display/surface.hpp"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <cstddef>
#include <unordered_map>

namespace viruraz {

class QtSurface final : public Surface {
public:
    // An area of `width` twips across (the drawing area's, or wider for a colour bar beside
    // it) and kAreaHeight down.
    explicit QtSurface(qreal device_pixel_ratio = 1.0, float width = kAreaWidth);
    ~QtSurface() override;
    QtSurface(const QtSurface&)            = delete;
    QtSurface& operator=(const QtSurface&) = delete;

    void clear() override;
    void clear_rect(float x1, float y1, float x2, float y2) override; // whole device pixels
    void line(float x1, float y1, float x2, float y2) override;
    void line(float x1, float y1, float x2, float y2, Colour c) override;
    void set_point(float x, float y) override;
    void set_point(float x, float y, Colour c) override;
    void print(std::string_view text) override;

    // One painter stays open on the image from the first begin_plot to the matching end_plot;
    // outside a plot every operation opens and closes its own.
    void begin_plot() override;
    void end_plot() override;

    const QImage& image() const { return image_; }
    // Puts a picture of this surface's size in place of its own: one drawn on another surface,
    // on another thread perhaps. Not while a plot is open.
    void set_image(QImage image);
    // Puts a picture of this surface's height, and no wider, at its left edge, pixel for pixel
    // (a plot drawn on a surface of the drawing area's size, beside which a bar is drawn).
    void paste(const QImage& picture);
    Colour background() const; // the window frame's colour: kBackground
    Colour foreground() const; // the highlighted text's colour: kForeground

    // Neither system colour exists outside the platform that named them, and the Qt palette
    // has no window-frame role. A palette's highlighted-text colour paired with a fixed frame
    // colour could vanish against it (a dark highlighted text on black), so both are the
    // classic defaults: black frame, white highlighted text, whatever the theme.
    static constexpr Colour kBackground = 0x000000;
    static constexpr Colour kForeground = 0xFFFFFF;

    static QRgb to_qrgb(Colour c); // red + 256·green + 65536·blue as an opaque Qt colour
    static constexpr qreal kTwipsPerPixel = 15; // twips per logical pixel

    qreal device_pixel_ratio() const { return image_.devicePixelRatio(); }
    QPoint device_pixel(float x, float y) const; // the device pixel a twip point lands on

private:
    void open_painter();
    const QPen& pen_for(QRgb rgb);
    void use_pen(QRgb rgb);
    template <class Paint> void paint(Paint&& op);
    qreal device_coord(float t) const;         // twips to whole device pixels, ⌊t·dpr/15⌋
    QPointF logical(qreal px, qreal py) const; // a device pixel as the painter's point

    static constexpr std::size_t kMaxPens = 1024;

    QImage image_;
    qreal dpr_ = 1, inv_dpr_ = 1; // device pixel ratio and its reciprocal
    QPainter painter_;
    std::unordered_map<QRgb, QPen> pens_; // cosmetic pens (one device pixel) by colour
    QRgb pen_rgb_   = 0;                  // colour of the painter's pen while it is open
    int plot_depth_ = 0;                  // open begin_plot calls
    float text_x_ = 0, text_y_ = 0;       // text position, twips
};

} // namespace viruraz
