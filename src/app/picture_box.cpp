// Picture1 paints the surface's image as it stands; it never draws anything of its own.
#include "app/picture_box.hpp"

#include "render/qt_surface.hpp"

#include <QPainter>

namespace viruraz {

PictureBox::PictureBox(const QtSurface& surface, QWidget* parent)
    : QWidget(parent), surface_(surface) {
    setAttribute(Qt::WA_OpaquePaintEvent); // the image covers every pixel
}

void PictureBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), surface_.image());
}

} // namespace viruraz
