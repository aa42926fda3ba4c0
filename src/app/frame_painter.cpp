// The frames' pictures drawn on a thread of their own, and what a step leaves on the picture.
#include "app/frame_painter.hpp"

#include <cassert>
#include <utility>

namespace viruraz {

void draw_step(const State& s, const StepReport& r, std::optional<Plot> plot,
               const ViewParams& view, View& w, QtSurface& g) {
    draw_step(s, r, plot, view, WindowExtras{}, w, g);
}

void draw_bar_in_area(Plot plot, const View& w, Surface& g) {
    // The bar's labels reach 1500 twips right of it: the whole of it inside the 9615 twips of
    // the drawing area, from a little below its top to a little above its bottom.
    if (const std::optional<ColourKey> key = colour_key(plot, w))
        draw_colour_bar(*key, g, 9615 - 1700, 900, 8415 - 1500);
}

void draw_step(const State& s, const StepReport& r, std::optional<Plot> plot,
               const ViewParams& view, const WindowExtras& x, View& w, QtSurface& g) {
    switch (r.verdict) {
    case Verdict::overflow:
        g.set_point(4500, 100);
        g.print("Computation was stop by overflow!");
        break;
    case Verdict::converged:
        g.set_point(4500, 100, colour_at(w, 200));
        g.print("Converged solutin was obtaind!");
        break;
    case Verdict::running:
        if (plot) {
            PlotExtras extras;
            extras.dye = x.dye;
            fit_and_draw(s, *plot, view, extras, w, g);
            if (x.bar)
                draw_bar_in_area(*plot, w, g);
        }
        break;
    }
}

FramePainter::FramePainter(qreal device_pixel_ratio)
    : surface_(device_pixel_ratio), thread_([this] { loop(); }) {}

FramePainter::~FramePainter() {
    {
        const std::lock_guard lock(m_);
        quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void FramePainter::paint(const Job& job) {
    {
        const std::lock_guard lock(m_);
        assert(!job_ && !drawing_ && !done_);
        job_ = job;
    }
    cv_.notify_all();
}

bool FramePainter::busy() const {
    const std::lock_guard lock(m_);
    return job_ || drawing_ || done_;
}

std::optional<QImage> FramePainter::take() {
    const std::lock_guard lock(m_);
    return std::exchange(done_, std::nullopt);
}

void FramePainter::wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return !job_ && !drawing_; });
}

void FramePainter::show(const QImage& shown) {
    const std::lock_guard lock(m_);
    assert(!job_ && !drawing_);
    surface_.set_image(shown.copy()); // its own pixels: none shared with the window's thread
}

void FramePainter::loop() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return quit_ || job_; });
        if (quit_)
            return;
        const Job job = *std::exchange(job_, std::nullopt);
        drawing_      = true;
        lock.unlock();
        set_color(w_);
        draw_step(*job.s, job.report, job.plot, job.view, job.extras, w_, surface_);
        QImage picture = surface_.image().copy(); // handed over whole, shared with nothing
        lock.lock();
        drawing_ = false;
        done_    = std::move(picture);
        cv_.notify_all();
    }
}

} // namespace viruraz
