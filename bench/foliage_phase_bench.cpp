// One orientation average of the leaves (physical optics and Rayleigh disc) and of the needles
// (Rayleigh ellipsoid and long thin cylinder), with orientation code 1.
#include <benchmark/benchmark.h>

#include <sstream>

#include "layers/leaf_phase.hpp"
#include "layers/needle_phase.hpp"

namespace {

using namespace tarven;

float wavenumber(float ghz) { return 2.0f * pi * ghz * 1.0e9f / speed_of_light; }

void BM_LeafPhase(benchmark::State& state, float ghz) {
    std::ostringstream sink;
    Console console(sink);
    ScatteringWorkers workers(1);
    const LeafParameters leaf{5.0f, 0.02f, cfloat(25.0f, 8.0f), 1};
    for (auto _ : state) {
        const ConstituentAverages a = leaf_phase(leaf, 40.0f * pi / 180.0f, speed_of_light / (ghz * 1.0e9f),
                                                 wavenumber(ghz), workers, console);
        benchmark::DoNotOptimize(a.phase(4)(1, 1));
        sink.str("");
    }
}

void BM_NeedlePhase(benchmark::State& state, float ghz) {
    std::ostringstream sink;
    Console console(sink);
    ScatteringWorkers workers(1);
    const NeedleParameters needle{0.1f, 6.0f, cfloat(25.0f, 8.0f), 1};
    for (auto _ : state) {
        const ConstituentAverages a =
            needle_phase(needle, 40.0f * pi / 180.0f, wavenumber(ghz), workers, console);
        benchmark::DoNotOptimize(a.phase(4)(1, 1));
        sink.str("");
    }
}

// A 5 cm leaf: physical optics at 9.6 GHz, Rayleigh disc at 1.25 GHz.
BENCHMARK_CAPTURE(BM_LeafPhase, physical_optics, 9.6f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeafPhase, rayleigh_disc, 1.25f)->Unit(benchmark::kMillisecond);
// A 6 cm needle: Rayleigh ellipsoid at 1.25 GHz, long thin cylinder at 9.6 GHz.
BENCHMARK_CAPTURE(BM_NeedlePhase, rayleigh_ellipsoid, 1.25f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NeedlePhase, long_thin, 9.6f)->Unit(benchmark::kMillisecond);

}  // namespace
