// The window at auto against the batch runner, and what a frame costs on each grid. First the
// default street to step N (30000: t = 300) computed by the run library as viruraz-batch
// computes it (its measurements included), in this process; then the same steps in the window
// at --steps-per-frame auto with the vorticity plot and the figures panel shown, on its own
// event loop (offscreen unless a platform is chosen), from the click on 計算開始 to the last
// frame drawn; then the batch runner once more, for the machine's drift. Last, the parts of a
// frame at 61 × 41, 200 × 150 and 299 × 500: the copy of the flow (the worker's hand-over and
// the window's take, on their threads) and the view fitted and the plot drawn (on the frames'
// painter).
//
//   bench_window_speed [steps]      (default 30000)
#include "app/frm_main.hpp"
#include "app/run_worker.hpp"
#include "display/display.hpp"
#include "run/run.hpp"
#include "solver/solver.hpp"
#include "solver/start.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Seconds of wall-clock time and of this process's processor time.
struct Took {
    double wall, cpu;
};

Took batch_run(long long steps) {
    viruraz::run::Options opt;
    opt.steps = steps;
    opt.quiet = true;
    const viruraz::run::Front front{[](const std::string&) {}, stderr, false, ""};
    const auto t0    = Clock::now();
    const auto c0    = std::clock();
    const int status = viruraz::run::execute(opt, front, nullptr);
    const Took took{seconds_since(t0), double(std::clock() - c0) / CLOCKS_PER_SEC};
    if (status != 0)
        std::fprintf(stderr, "the batch run ended with status %d\n", status);
    return took;
}

struct WindowRun {
    Took took;
    long long steps;
    long frames;
};

WindowRun window_run(long long steps) {
    viruraz::Seams quiet;
    quiet.message = [](QWidget*, const viruraz::Message& m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
    };
    viruraz::options::WindowOptions start;
    start.prm.nstep       = int(steps - 1); // the run ends with step `steps`
    start.plot            = viruraz::Plot::vorticity;
    start.figures         = true;
    start.steps_per_frame = 0;
    viruraz::frmMain w(start, quiet);
    w.show();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!w.running())
            loop.quit();
    });
    const auto t0 = Clock::now();
    const auto c0 = std::clock();
    w.Command1->click();
    poll.start(10);
    loop.exec();
    return {
        {seconds_since(t0), double(std::clock() - c0) / CLOCKS_PER_SEC}, w.state().nt, w.frames()};
}

// Mean milliseconds of one call of f over n calls.
template <class F> double mean_ms(int n, F f) {
    const auto t0 = Clock::now();
    for (int k = 0; k < n; ++k)
        f();
    return 1000 * seconds_since(t0) / n;
}

void frame_parts(int nx, int ny, double gr, double dt, int steps) {
    viruraz::Params prm;
    prm.nx   = nx;
    prm.ny   = ny;
    prm.gr   = gr;
    prm.dt   = dt;
    auto s   = viruraz::start_run(prm);
    s->nstep = 1000000;
    for (int k = 0; k < steps; ++k)
        viruraz::advance(*s);
    auto shown = viruraz::start_run(prm);
    auto frame = std::make_unique<viruraz::FlowPicture>();
    viruraz::QtSurface g(1.0);
    viruraz::View v;
    viruraz::set_color(v);
    const viruraz::ViewParams view;
    std::printf("  %d x %d: copy of the flow %.3f", nx, ny, mean_ms(20, [&] {
                    viruraz::copy_picture(*s, *s, s->ny, *frame, *frame);
                    viruraz::copy_picture(*frame, *frame, s->ny, *shown, *shown);
                }));
    for (const auto& [plot, name] : {std::pair{viruraz::Plot::vectors, "vectors"},
                                     std::pair{viruraz::Plot::isobars, "isobars"},
                                     std::pair{viruraz::Plot::vorticity, "vorticity"}})
        std::printf(", %s %.2f", name,
                    mean_ms(10, [&] { viruraz::fit_and_draw(*shown, plot, view, v, g); }));
    std::printf(" ms\n");
}

} // namespace

int main(int argc, char* argv[]) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const long long steps = argc > 1 ? std::atoll(argv[1]) : 30000;
    QApplication app(argc, argv);
    std::printf("the default street to step %lld (t = %g), platform %s:\n", steps,
                double(steps) / 100, qPrintable(QGuiApplication::platformName()));

    const Took before  = batch_run(steps);
    const WindowRun w  = window_run(steps);
    const Took after   = batch_run(steps);
    const double batch = (before.wall + after.wall) / 2;
    std::printf("  batch runner (run library): %.2f s and %.2f s wall, %.2f s and %.2f s CPU\n",
                before.wall, after.wall, before.cpu, after.cpu);
    std::printf("  window at auto: %lld steps in %.2f s wall (%.2f s CPU of both threads): "
                "%.0f steps/s, %.1f frames/s\n",
                w.steps, w.took.wall, w.took.cpu, double(w.steps) / w.took.wall,
                double(w.frames) / w.took.wall);
    std::printf("  window / batch runner: %.2f of the time, %.2f of the speed\n",
                w.took.wall / batch, batch / w.took.wall);

    std::printf("a frame's parts, mean (ms):\n");
    frame_parts(61, 41, 1.155, 0.01, 200);
    frame_parts(200, 150, 1.0332, 0.01, 20);
    frame_parts(299, 500, 1.01, 0.002, 3);
    return 0;
}
