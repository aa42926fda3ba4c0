// Cost of redrawing the plots after a step: v_vector and cont into the Qt raster surface at the
// default grid and view, on the field of 300 default steps; also the whole display part of a tick
// (set_color, co_maxmin, l_init, plot) and the plots alone into a surface that draws nothing.
// The dye plot with a full buffer of tracers (carried over 1100 steps) against the vorticity
// plot, and the cost of carrying the tracers through one step.
#include "analysis/tracers.hpp"
#include "common/developed_flow.hpp"
#include "display/dye_plot.hpp"
#include "display/plots.hpp"
#include "display/vorticity_plot.hpp"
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

// A developed flow with its dye: 1100 steps from rest, the tracers carried after each one, so
// that the buffer is full (4096 particles, the oldest 10 time units old).
struct Dyed {
    std::unique_ptr<State> s;
    std::unique_ptr<Tracers> tr;
    std::unique_ptr<View> w = std::make_unique<View>();
};

Dyed dyed(int steps) {
    Dyed d{start_run(Params{}), nullptr};
    d.tr = std::make_unique<Tracers>(*d.s);
    for (int k = 0; k < steps; ++k) {
        advance(*d.s);
        d.tr->advance(*d.s);
    }
    set_color(*d.w);
    co_maxmin(*d.s, *d.w);
    l_init(*d.w, ViewParams{});
    fit_colours(*d.s, Plot::dye, {ColourMap::classic, std::nullopt, d.tr.get(), false}, *d.w);
    return d;
}

void dye_qt(benchmark::State& st, const Dyed* d) {
    QtSurface g(qreal(st.range(0)));
    for (auto _ : st) {
        dye_plot(*d->s, *d->w, d->tr.get(), g);
        benchmark::DoNotOptimize(g.image().constBits());
    }
    st.counters["tracers"] = double(d->tr->size());
}

void vorticity_qt(benchmark::State& st, const Dyed* d) {
    QtSurface g(qreal(st.range(0)));
    for (auto _ : st) {
        vorticity_plot(*d->s, *d->w, g);
        benchmark::DoNotOptimize(g.image().constBits());
    }
}

// One step's carrying of a full buffer, on a copy of the tracers (the release that follows
// replaces as many of the oldest as it adds: the buffer stays full).
void tracers_advance(benchmark::State& st, const Dyed* d) {
    Tracers tr = *d->tr;
    for (auto _ : st) {
        tr.advance(*d->s);
        benchmark::DoNotOptimize(tr[0]);
    }
    st.counters["tracers"] = double(tr.size());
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
    const Dyed dye = dyed(1100);
    benchmark::RegisterBenchmark("dye_plot/QtSurface", dye_qt, &dye)
        ->ArgName("dpr")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("vorticity_plot/QtSurface", vorticity_qt, &dye)
        ->ArgName("dpr")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tracers_advance", tracers_advance, &dye)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
