// Ticks per second of the main window's step timer at the default parameters, with the vector
// plot, the isobar plot, and the vorticity plot with the figures panel shown (its chart redrawn
// at most 20 times a second): the window runs on its own event loop (offscreen unless a
// platform is chosen), shown, repainting after every tick, and the wall-clock time of a run of
// ticks is measured after a few warm-up ticks. A breakdown times the step and each plot alone.
//
//   bench_tick_rate [ticks]      (default 300)
#include "analysis/figures.hpp"
#include "app/frm_main.hpp"
#include "display/display.hpp"
#include "display/vorticity_plot.hpp"
#include "solver/solver.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <tuple>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs the window's timer until it has ticked `count` more times.
void run_ticks(viruraz::frmMain& w, long count) {
    const long target = w.ticks() + count;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (w.ticks() >= target)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

// Ticks per second of wall-clock time, and per second of this process's processor time (the
// figure a busy machine disturbs least).
struct Rate {
    double wall, cpu;
};

Rate tick_rate(viruraz::Plot plot, bool figures, long ticks) {
    viruraz::Seams quiet;
    quiet.message = [](QWidget*, const viruraz::Message& m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
    };
    viruraz::options::WindowOptions start;
    start.prm.nstep = 1000000; // the run goes on until stopped here
    start.plot      = plot;
    viruraz::frmMain w(start, quiet);
    w.show_figures(figures); // whatever the settings store remembers
    w.show();
    w.Command1->click();
    run_ticks(w, 20); // warm-up: the flow starts moving
    const auto t0 = Clock::now();
    const auto c0 = std::clock();
    run_ticks(w, ticks);
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    const Rate rate  = {double(ticks) / seconds_since(t0), double(ticks) / cpu};
    w.Command2->click();
    return rate;
}

// Mean milliseconds of one call of f over n calls.
template <class F> double mean_ms(int n, F f) {
    const auto t0 = Clock::now();
    for (int k = 0; k < n; ++k)
        f();
    return 1000 * seconds_since(t0) / n;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const long ticks = argc > 1 ? std::atol(argv[1]) : 300;
    QApplication app(argc, argv);

    std::printf("ticks per second at the default grid (61 x 41), %ld ticks after 20 warm-up "
                "ticks, platform %s:\n",
                ticks, qPrintable(QGuiApplication::platformName()));
    using viruraz::Plot;
    for (const auto& [plot, figures, what] :
         {std::tuple{Plot::vectors, false, "vectors"}, std::tuple{Plot::isobars, false, "isobars"},
          std::tuple{Plot::vorticity, true, "vorticity + figures panel"}}) {
        const Rate r = tick_rate(plot, figures, ticks);
        std::printf("  %s: %.1f per wall-clock second, %.1f per processor second\n", what, r.wall,
                    r.cpu);
    }

    // Where a tick's time goes: the step, and each plot of the field it leaves.
    viruraz::frmMain w{viruraz::Seams{}};
    viruraz::State& s = w.state();
    s.nstep           = 1000000;
    for (int k = 0; k < 20; ++k)
        viruraz::advance(s);
    viruraz::QtSurface g(1.0);
    viruraz::View v;
    const int n = 50;
    std::printf("one tick's parts, mean of %d (ms):\n", n);
    std::printf("  set_color + step: %.2f\n", mean_ms(n, [&] {
                    viruraz::set_color(v);
                    viruraz::advance(s);
                }));
    viruraz::co_maxmin(s, v);
    viruraz::l_init(v, viruraz::ViewParams{});
    std::printf("  co_maxmin + l_init: %.3f\n", mean_ms(n, [&] {
                    viruraz::co_maxmin(s, v);
                    viruraz::l_init(v, viruraz::ViewParams{});
                }));
    std::printf("  v_vector: %.2f\n", mean_ms(n, [&] { viruraz::v_vector(s, v, g); }));
    std::printf("  cont: %.2f\n", mean_ms(n, [&] { viruraz::cont(s, v, g); }));
    std::printf("  vorticity_plot: %.2f\n", mean_ms(n, [&] { viruraz::vorticity_plot(s, v, g); }));
    viruraz::RunRecord rec(s);
    std::printf("  record (the panel's, every tick): %.3f\n", mean_ms(n, [&] { rec.record(s); }));
    for (int k = static_cast<int>(rec.steps()); k < 5000; ++k)
        rec.record(s);
    std::printf("  figures of a 5000-step record (at most 4 a second): %.2f\n",
                mean_ms(10, [&] { (void)viruraz::figures(rec); }));
    return 0;
}
