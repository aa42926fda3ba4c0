// Cost of redrawing the plots after a step: v_vector and cont into the Qt raster surface at the
// default grid and view, on the field of 300 default steps; also the whole display part of a tick
// (set_color, co_maxmin, l_init, plot) and the plots alone into a surface that draws nothing.
#include "common/developed_flow.hpp"
#include "display/plots.hpp"
#include "render/qt_surface.hpp"
#include "solver/solver.hpp"

#include <benchmark/benchmark.h>
#include <climits>
#include <memory>

using namespace viruraz;

namespace {

// Takes every operation and draws nothing: what is left is the plot's own arithmetic.
struct NullSurface final : Surface {
    long n = 0;
    void clear() override { ++n; }
    void line(float, float, float, float) override { ++n; }
    void line(float, float, float, float, Colour) override { ++n; }
    void set_point(float, float) override { ++n; }
    void set_point(float, float, Colour) override { ++n; }
    void print(std::string_view) override { ++n; }
};

// A developed flow and the view fitted to it.
struct Drawn {
    std::unique_ptr<State> s;
    std::unique_ptr<View> w = std::make_unique<View>();
};

Drawn developed(int steps) {
    Drawn d{bench::developed(Params{}, steps)};
    set_color(*d.w);
    co_maxmin(*d.s, *d.w);
    l_init(*d.w, ViewParams{});
    return d;
}

using PlotFn = void (*)(const State&, const View&, Surface&);

void plot_qt(benchmark::State& st, const Drawn* d, PlotFn plot) {
    QtSurface g(qreal(st.range(0)));
    for (auto _ : st) {
        plot(*d->s, *d->w, g);
        benchmark::DoNotOptimize(g.image().constBits());
    }
}

void plot_null(benchmark::State& st, const Drawn* d, PlotFn plot) {
    NullSurface g;
    for (auto _ : st) {
        plot(*d->s, *d->w, g);
        benchmark::DoNotOptimize(g.n);
    }
    st.counters["ops"] = double(g.n) / double(st.iterations());
}

// What a tick does for the display after a running step, the vector plot chosen.
void tick_display(benchmark::State& st, Drawn* d) {
    QtSurface g;
    for (auto _ : st) {
        set_color(*d->w);
        fit_and_draw(*d->s, Plot::vectors, ViewParams{}, *d->w, g);
        benchmark::DoNotOptimize(g.image().constBits());
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Drawn d  = developed(300);
    Drawn* f = &d; // shared, not copied
    benchmark::RegisterBenchmark("v_vector/QtSurface", plot_qt, f, &v_vector)
        ->ArgName("dpr")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cont/QtSurface", plot_qt, f, &cont)
        ->ArgName("dpr")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("v_vector/NullSurface", plot_null, f, &v_vector)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cont/NullSurface", plot_null, f, &cont)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tick_display/v_vector", tick_display, f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
