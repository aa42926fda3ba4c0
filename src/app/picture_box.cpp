// Picture1 paints the surface's image as it stands, and over it a small numbered cross at each
// probe pinned; it draws nothing of the flow itself. The mouse: a drag pans, the wheel zooms
// about the cursor, a click pins a probe, a double-click or Home resets the view.
#include "app/picture_box.hpp"

#include "render/qt_surface.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

namespace viruraz {

PictureBox::PictureBox(const QtSurface& surface, QWidget* parent)
    : QWidget(parent), surface_(surface), click_timer_(new QTimer(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent); // the image covers every pixel
    setMouseTracking(true);                // the values under the cursor without a button
    setFocusPolicy(Qt::ClickFocus);        // Home resets the view once the picture is clicked
    click_timer_->setSingleShot(true);
    connect(click_timer_, &QTimer::timeout, this, [this] {
        if (mouse_.click)
            mouse_.click(twips(click_at_));
    });
}

QPointF PictureBox::twips(QPointF pixel) { return pixel * QtSurface::kTwipsPerPixel; }

void PictureBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), surface_.image());
    if (!mouse_.marks)
        return;
    const std::vector<QPointF> marks = mouse_.marks();
    painter.setPen(QPen(Qt::white, 1));
    for (std::size_t k = 0; k < marks.size(); ++k) {
        const QPointF at = marks[k] / QtSurface::kTwipsPerPixel;
        painter.drawLine(at + QPointF(-4, 0), at + QPointF(4, 0));
        painter.drawLine(at + QPointF(0, -4), at + QPointF(0, 4));
        painter.drawText(at + QPointF(5, -5), QString::number(k + 1));
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressed_    = true;
    dragging_   = false;
    pressed_at_ = last_at_ = event->position();
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        if (!dragging_ && (at - pressed_at_).manhattanLength() >= QApplication::startDragDistance())
            dragging_ = true;
        if (dragging_) {
            if (mouse_.drag)
                mouse_.drag(twips(at - last_at_));
            last_at_ = at;
        }
    }
    if (mouse_.hover)
        mouse_.hover(twips(at));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    if (!dragging_) { // a click, unless a second one makes it a double-click
        click_at_ = event->position();
        click_timer_->start(QApplication::doubleClickInterval());
    }
    dragging_ = false;
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    click_timer_->stop();
    pressed_ = false;
    if (mouse_.reset)
        mouse_.reset();
}

void PictureBox::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0; // 120 for a notch of most wheels
    if (notches != 0 && mouse_.wheel)
        mouse_.wheel(twips(event->position()), notches);
    event->accept();
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Home && mouse_.reset) {
        mouse_.reset();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PictureBox::leaveEvent(QEvent* event) {
    if (mouse_.leave)
        mouse_.leave();
    QWidget::leaveEvent(event);
}

} // namespace viruraz
