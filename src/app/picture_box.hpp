// The drawing area Picture1: a plain widget that shows the finished picture of a QtSurface.
// Every plot draws into the surface; painting only copies its image, with the marks of the
// probes pinned on it when there are any. The mouse reads, zooms and pans the flow through the
// hooks the window gives; positions reach them in twips of the surface.
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <vector>

class QTimer;

namespace viruraz {

class QtSurface;

// What the mouse over the picture asks of the window; a hook not given does nothing.
struct PictureMouse {
    std::function<void(QPointF)> hover;          // moved to this point, no button down
    std::function<void()> leave;                 // left the picture
    std::function<void(QPointF)> click;          // clicked here (and no double-click)
    std::function<void(QPointF)> drag;           // dragged by this much since the last
    std::function<void(QPointF, double)> wheel;  // turned about here, in notches (+ up)
    std::function<void()> reset;                 // double-clicked, or Home pressed
    std::function<std::vector<QPointF>()> marks; // probes pinned, in twips
};

class PictureBox final : public QWidget {
public:
    PictureBox(const QtSurface& surface, QWidget* parent);

    void set_mouse(PictureMouse mouse) { mouse_ = std::move(mouse); }

    static QPointF twips(QPointF pixel); // a point of the widget in twips of the surface

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QtSurface& surface_; // owned by the window, lives as long as it
    PictureMouse mouse_;
    QPointF pressed_at_, last_at_; // pixels
    bool pressed_  = false;
    bool dragging_ = false;
    // A click waits for the double-click interval: a double-click resets the view and pins
    // nothing.
    QTimer* click_timer_;
    QPointF click_at_;
};

} // namespace viruraz
