// One trunk-layer evaluation of a tilted-trunk distribution: every orientation of the trunk
// grid, the two backscatter geometries and the two forward directions, then the propagation.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "layers/trunk_layer.hpp"

namespace {

using namespace tarven;

// 25 cm trunks, 10 m tall, tilted about the vertical by (1/0.85903) cos^8, seen at 40 degrees.
std::unique_ptr<Records> tilted_trunks(float frequency_ghz) {
    auto records = std::make_unique<Records>();
    Records& r = *records;
    r.config.l_configure(configure::present(constituent::trunk)) = true;
    r.config.i_pdf(9) = 2;
    r.registry.trunk.value(3) = 25.0f;
    r.registry.canopy.value(1) = 0.1f;
    r.registry.canopy.value(3) = 10.0f;
    r.dielectric.c_dielectric(medium::conjugate(medium::trunk)) = cfloat(15.0f, 5.0f);
    const float theta = 40.0f * pi / 180.0f;
    r.sweep.radar.theta = theta;
    r.sweep.radar.mu = fcos(theta);
    r.sweep.radar.sin_theta = fsin(theta);
    r.sweep.radar.k0 = 2.0f * pi * frequency_ghz * 1.0e9f / speed_of_light;
    r.sweep.l_flags(flag::trunk_scattering) = true;
    return records;
}

void run_layer(benchmark::State& state, Records& r, int threads) {
    ScatteringWorkers workers(threads);
    std::ostringstream sink;
    Console console(sink);
    UnconvergedSeries series;
    StageMemo memo;  // none: every iteration computes
    for (auto _ : state) {
        trunk_layer(r.config, r.registry, r.dielectric.c_dielectric, r.sweep, r.trunk, workers, console,
                    series, memo);
        benchmark::DoNotOptimize(r.trunk.layer.ext(1)(1, 1));
        sink.str("");
    }
    const double layers = static_cast<double>(state.iterations());
    state.counters["series_per_layer"] = static_cast<double>(workers.series_evaluations()) / layers;
    state.counters["reused_per_layer"] = static_cast<double>(workers.series_reuses()) / layers;
}

void BM_TrunkLayerTilted(benchmark::State& state, float frequency_ghz) {
    const auto records = tilted_trunks(frequency_ghz);
    run_layer(state, *records, 1);
}

// The same trunks over a 15-bin diameter histogram at C-band, on 1, 2 and 4 threads: the
// orientations and size bins run on all workers.
void BM_TrunkLayerHistogramThreads(benchmark::State& state) {
    const auto records = tilted_trunks(5.3f);
    Configuration& config = records->config;
    config.l_configure(configure::size_distribution(constituent::trunk)) = true;
    config.i_pdf_size(9) = 1;
    auto& h = config.trunk_hist;
    h.bins = 15;
    for (int b = 1; b <= 15; ++b) {
        h.diameter(b) = 4.0f + 3.0f * static_cast<float>(b);
        h.width(b) = 3.0f;
        h.density(b) = 1.0f / 45.0f;
    }
    run_layer(state, *records, static_cast<int>(state.range(0)));
}

BENCHMARK_CAPTURE(BM_TrunkLayerTilted, l_band, 1.25f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrunkLayerTilted, c_band, 5.3f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrunkLayerHistogramThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
