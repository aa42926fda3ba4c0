// Text on a QtSurface needs a QGuiApplication, which owns the fonts; lines, points and PNG files
// do not. A program without a window (the batch runner, a test) that prints creates one of these
// first, on the offscreen platform, which needs no display.
#pragma once

#include <QGuiApplication>
#include <memory>

namespace viruraz {

class OffscreenGui {
public:
    // Creates a QGuiApplication on the offscreen platform unless one exists already.
    OffscreenGui();
    ~OffscreenGui();
    OffscreenGui(const OffscreenGui&)            = delete;
    OffscreenGui& operator=(const OffscreenGui&) = delete;

private:
    // The application keeps references to its arguments for its whole life.
    int argc_      = 3;
    char arg0_[8]  = "viruraz";
    char arg1_[10] = "-platform";
    char arg2_[11] = "offscreen";
    char* argv_[4] = {arg0_, arg1_, arg2_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace viruraz
