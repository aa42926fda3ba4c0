// The drawing surface as a Qt raster image: 9615 × 8415 twips at 15 twips per logical pixel
// (641 × 561 logical pixels), scaled by the device pixel ratio. Lines one pixel wide, solid,
// plain overwrite, no antialiasing. The image keeps its picture whether shown or not.
#pragma once

#include "display/surface.hpp"

#include <QImage>

namespace viruraz {

class QtSurface final : public Surface {
public:
    explicit QtSurface(qreal device_pixel_ratio = 1.0);

    void clear() override;
    void line(float x1, float y1, float x2, float y2) override;
    void line(float x1, float y1, float x2, float y2, Colour c) override;
    void set_point(float x, float y) override;
    void set_point(float x, float y, Colour c) override;
    void print(std::string_view text) override;

    const QImage &image() const { return image_; }
    Colour background() const; // window-frame colour of the platform, else black
    Colour foreground() const; // highlighted-text colour of the platform, else white

private:
    QImage image_;
    float text_x_ = 0, text_y_ = 0; // text position, twips
};

} // namespace viruraz
