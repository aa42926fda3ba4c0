// Cost of a pressure sweep and of a momentum sweep by each kernel, per node, on a developed field:
// the default grid, and the largest grid the bounds allow (299 × 500, gr 1.01, dt 0.002).
#include "common/developed_flow.hpp"
#include "solver/navi_kernel.hpp"
#include "solver/poiss_kernel.hpp"

#include <benchmark/benchmark.h>
#include <climits>
#include <memory>

using namespace viruraz;

namespace {

constexpr int kSweeps = 50; // sweeps per call, so the once-per-call set-up is amortised

std::unique_ptr<State> developed(int nx, int ny, double gr, double dt, int steps) {
    Params prm;
    prm.nx = nx;
    prm.ny = ny;
    prm.gr = gr;
    prm.dt = dt;
    return bench::developed(prm, steps);
}

void args(benchmark::internal::Benchmark* b) {
    b->Args({61, 41})->Args({299, 500})->Unit(benchmark::kMicrosecond);
}

std::unique_ptr<State> for_args(const benchmark::State& st) {
    const bool big = st.range(0) == 299;
    return big ? developed(299, 500, 1.01, 0.002, 20) : developed(61, 41, 1.155, 0.01, 200);
}

// Reported as time per node and sweep.
void set_node_rate(benchmark::State& st, const State& s) {
    const double nodes      = double(s.ny - 2) * (s.nx - 1) * kSweeps;
    st.counters["per_node"] = benchmark::Counter(
        double(st.iterations()) * nodes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One pressure solve of kSweeps sweeps by the kernel given, set-up and copies included.
void poiss_sweeps(benchmark::State& st, PoissKernel k) {
    if (!kernel_supported(k)) {
        st.SkipWithError("this processor cannot run the kernel");
        return;
    }
    auto s     = for_args(st);
    auto start = std::make_unique<State>(*s);
    s->itpmax  = kSweeps;
    s->epsp    = 0; // make every sweep
    for (auto _ : st) {
        s->p          = start->p;
        const int itp = poiss(*s, k);
        benchmark::DoNotOptimize(itp);
        benchmark::DoNotOptimize(s->p.a.data());
    }
    set_node_rate(st, *s);
}
BENCHMARK_CAPTURE(poiss_sweeps, plain, PoissKernel::plain)->Apply(args);
BENCHMARK_CAPTURE(poiss_sweeps, scalar, PoissKernel::scalar)->Apply(args);
BENCHMARK_CAPTURE(poiss_sweeps, avx2, PoissKernel::avx2)->Apply(args);
BENCHMARK_CAPTURE(poiss_sweeps, avx512, PoissKernel::avx512)->Apply(args);

// One momentum solve of kSweeps sweeps by the kernel given on the threads given, set-up included.
void navi_sweeps(benchmark::State& st, NaviKernel k, int threads) {
    if (!kernel_supported(k)) {
        st.SkipWithError("this processor cannot run the kernel");
        return;
    }
    auto s     = for_args(st);
    auto start = std::make_unique<State>(*s);
    s->itvmax  = kSweeps;
    s->epsv    = 0;
    for (auto _ : st) {
        s->u  = start->u;
        s->v  = start->v;
        s->uo = start->uo;
        s->vo = start->vo;
        benchmark::DoNotOptimize(navi(*s, k, threads));
    }
    set_node_rate(st, *s);
}
BENCHMARK_CAPTURE(navi_sweeps, plain, NaviKernel::plain, 1)->Apply(args);
BENCHMARK_CAPTURE(navi_sweeps, scalar, NaviKernel::scalar, 1)->Apply(args);
BENCHMARK_CAPTURE(navi_sweeps, avx2, NaviKernel::avx2, 1)->Apply(args);
BENCHMARK_CAPTURE(navi_sweeps, avx512, NaviKernel::avx512, 1)->Apply(args);
BENCHMARK_CAPTURE(navi_sweeps, avx512_two_threads, NaviKernel::avx512, 2)->Apply(args);

void BM_DefaultStep(benchmark::State& st) {
    auto s = developed(61, 41, 1.155, 0.01, 200);
    for (auto _ : st)
        benchmark::DoNotOptimize(advance(*s));
}
BENCHMARK(BM_DefaultStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
