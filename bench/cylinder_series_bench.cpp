// One evaluation of the infinite-cylinder series, the hot spot of every cylinder average.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "scattering/cylinder_series.hpp"

namespace {

// Every evaluation forms its tables and coefficients unless `reuse` (then all but the first
// are summed from the cached coefficients).
void series(benchmark::State& state, float frequency_hz, float diameter_cm, tarven::cfloat eps, float psi,
            float phi, bool reuse = false) {
    auto workspace = std::make_unique<tarven::CylinderSeriesWorkspace>();
    workspace->reuse_coefficients = reuse;
    std::ostringstream text;
    tarven::Console console(text);
    for (auto _ : state) {
        const tarven::CylinderSums sums =
            tarven::cylinf(frequency_hz, diameter_cm, eps, psi, phi, *workspace, console);
        benchmark::DoNotOptimize(sums);
    }
}

void thin_branch_l_band(benchmark::State& state) { series(state, 1.25e9f, 1.0f, {20.0f, -6.0f}, 0.3f, 0.5f); }
void trunk_c_band(benchmark::State& state) { series(state, 5.3e9f, 30.0f, {15.0f, -5.0f}, 0.3f, 0.5f); }
void trunk_c_band_reused(benchmark::State& state) {
    series(state, 5.3e9f, 30.0f, {15.0f, -5.0f}, 0.3f, 0.5f, true);
}

}  // namespace

BENCHMARK(thin_branch_l_band);
BENCHMARK(trunk_c_band);
BENCHMARK(trunk_c_band_reused);
