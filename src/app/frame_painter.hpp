// The pictures of the worker's frames, drawn off the window's thread (as the Qt Mandelbrot
// example renders its image): the window hands over a frame to draw (the flow, the plot and its
// view, the verdict of the frame's last step), the painter draws it on a surface of its own and
// hands back the finished image, which the window only puts in Picture1's place. A frame of a
// large grid takes the painter up to a tenth of a second; the window meanwhile answers.
#pragma once

#include "analysis/tracers.hpp"
#include "display/display.hpp"
#include "display/plots.hpp"
#include "render/qt_surface.hpp"
#include "solver/solver.hpp"
#include "state/state.hpp"

#include <QImage>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace viruraz {

// What a step of s leaves on the picture, as the window's tick draws it: the colour table
// rebuilt, then the overflow or converged message printed over what the surface shows at
// (4500, 100), or the view refitted and the plot drawn (none when no plot is chosen).
void draw_step(const State& s, const StepReport& r, std::optional<Plot> plot,
               const ViewParams& view, View& w, QtSurface& g);
// The same with the window's extras: the dye's particles, and the colour bar drawn inside the
// drawing area, at its right (WindowExtras::bar).
struct WindowExtras {
    const Tracers* dye = nullptr;
    bool bar           = false;
};
void draw_step(const State& s, const StepReport& r, std::optional<Plot> plot,
               const ViewParams& view, const WindowExtras& x, View& w, QtSurface& g);
// The colour bar of the plot as fitted in w, inside the drawing area at its right.
void draw_bar_in_area(Plot plot, const View& w, Surface& g);

class FramePainter {
public:
    // A frame to draw: the state is the painter's from paint() until the picture is taken.
    struct Job {
        const State* s = nullptr;
        StepReport report; // of the frame's last step
        std::optional<Plot> plot;
        ViewParams view;
        WindowExtras extras; // its dye is the painter's with the state
    };

    explicit FramePainter(qreal device_pixel_ratio);
    ~FramePainter(); // the picture being drawn is finished first
    FramePainter(const FramePainter&)            = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    // Starts drawing a frame; only when the painter is idle.
    void paint(const Job& job);
    // Drawing, or a picture drawn and not taken yet: the job's state is still the painter's.
    bool busy() const;
    // The finished picture, if there is one not taken yet; the job's state is the caller's again.
    std::optional<QImage> take();
    // Waits until the picture being drawn is finished.
    void wait();
    // What the picture shows before the next frame is drawn on it (a message is printed over
    // it); only when idle.
    void show(const QImage& shown);

private:
    void loop();

    QtSurface surface_;
    View w_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::optional<Job> job_;     // to draw
    std::optional<QImage> done_; // drawn, not taken
    bool drawing_ = false;
    bool quit_    = false;
    std::thread thread_; // last: started once the rest exists
};

} // namespace viruraz
