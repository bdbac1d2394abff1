// One orientation average of a branch class: resonant classes with a broad orientation
// distribution at L- and C-band, and a long thin class. Reports the cylinder-series
// evaluations per orientation of positive density.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "layers/branch_phase.hpp"

namespace {

using namespace tarven;

float wavenumber(float ghz) { return 2.0f * pi * ghz * 1.0e9f / speed_of_light; }

// Orientations of positive density on the class's grid.
long weighted_orientations(int code) {
    const OrientationGrid grid = orientation_grid(OrientationFamily::branch, code);
    long n = 0;
    for (const OrientationSubrange& sub : grid.sub) {
        if (sub.phi.count == 0) continue;
        for (int j = 1; j <= sub.theta.count; ++j) {
            if (orientation_density(OrientationFamily::branch, code, grid_angle(sub.theta, j)) > 0.0f)
                n += sub.phi.count;
        }
    }
    return n;
}

void BM_BranchPhase(benchmark::State& state, BranchParameters branch, float ghz) {
    ScatteringWorkers workers(1);
    std::ostringstream sink;
    Console console(sink);
    const float theta_r = 40.0f * pi / 180.0f;
    for (auto _ : state) {
        const ConstituentAverages a = branch_phase(1, branch, theta_r, wavenumber(ghz), workers, console);
        benchmark::DoNotOptimize(a.phase(4)(1, 1));
        sink.str("");
    }
    state.counters["series_per_orientation"] =
        static_cast<double>(workers.series_evaluations()) /
        (static_cast<double>(state.iterations()) *
         static_cast<double>(weighted_orientations(branch.orientation_code)));
}

// A 4 cm, 1.5 m branch with the uniform distribution (code 1): 32,616 weighted orientations.
BENCHMARK_CAPTURE(BM_BranchPhase, resonant_l_band, BranchParameters{4.0f, 1.5f, cfloat(20.0f, 7.0f), 1},
                  1.25f)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BranchPhase, resonant_c_band, BranchParameters{4.0f, 1.5f, cfloat(18.0f, 6.0f), 1}, 5.3f)
    ->Unit(benchmark::kMillisecond);
// 0.5 mm twigs 1 m long at L-band: the long thin cylinder.
BENCHMARK_CAPTURE(BM_BranchPhase, long_thin, BranchParameters{0.05f, 1.0f, cfloat(20.0f, 7.0f), 1}, 1.25f)
    ->Unit(benchmark::kMillisecond);

}  // namespace
