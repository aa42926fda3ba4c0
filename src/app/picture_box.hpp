// The drawing area Picture1: a plain widget that shows the finished picture of a QtSurface.
// Every plot draws into the surface; painting only copies its image.
#pragma once

#include <QWidget>

namespace viruraz {

class QtSurface;

class PictureBox final : public QWidget {
public:
    PictureBox(const QtSurface& surface, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QtSurface& surface_; // owned by the window, lives as long as it
};

} // namespace viruraz
