// What measuring costs per step, beside the step itself: a default step (61 × 41, Re 100,
// dt 0.01) on a wake in full shedding, and on the same flow the per-step measurements a run
// makes — the forces with the record of the run, two probes, and the CSV rows they become.
#include "analysis/record.hpp"
#include "analysis/report.hpp"
#include "common/developed_flow.hpp"

#include <benchmark/benchmark.h>
#include <climits>
#include <memory>
#include <vector>

using namespace viruraz;

namespace {

constexpr int kSteps = 16000; // t = 160: the wake sheds at its full amplitude

// One developed default flow, made once and shared by every benchmark.
State& shedding_flow() {
    static const std::unique_ptr<State> s = bench::developed(Params{}, kSteps);
    return *s;
}

void DefaultStep(benchmark::State& bm) {
    auto s = std::make_unique<State>(shedding_flow()); // a copy: the shared flow stays put
    for (auto _ : bm)
        benchmark::DoNotOptimize(advance(*s));
}
BENCHMARK(DefaultStep)->Unit(benchmark::kMicrosecond);

void ForceCoefficients(benchmark::State& bm) {
    const State& s = shedding_flow();
    for (auto _ : bm)
        benchmark::DoNotOptimize(forces(s));
}
BENCHMARK(ForceCoefficients)->Unit(benchmark::kMicrosecond);

// Everything a run with --forces and two probes does after each step, the step excepted.
void ForcesAndProbesPerStep(benchmark::State& bm) {
    const State& s                  = shedding_flow();
    const std::vector<Probe> probes = {*make_probe(s, "2,0.5"), *make_probe(s, "5,0")};
    auto rec                        = std::make_unique<RunRecord>(s); // bounded however long
    std::size_t chars               = 0;
    for (auto _ : bm) {
        const Forces f = rec->record(s);
        chars += forces_csv_row(s.nt, s.t, f).size();
        chars += probe_csv_values(s, probes).size();
    }
    benchmark::DoNotOptimize(chars);
}
BENCHMARK(ForcesAndProbesPerStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
