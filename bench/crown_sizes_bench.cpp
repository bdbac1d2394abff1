// The crown layer of the broadleaf C-band example (six branch classes, 5.3 GHz, 20 degrees),
// every class of a single size, and every class a log-normal distribution of 8 size classes
// (sigma of ln d 0.3): the classes share each orientation's geometry, so the size average costs
// fewer single sizes than it has classes (measured 5.2 on one thread).
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "bench_deck.hpp"
#include "dielectric/dielectric.hpp"
#include "input/readers.hpp"
#include "layers/crown_layer.hpp"
#include "records/crown_constituents.hpp"
#include "run/run.hpp"
#include "sweep/start_loop.hpp"

namespace {

using namespace tarven;

// The first combination of the example, its permittivities computed, every branch class's sizes
// of `form`.
std::unique_ptr<Records> broadleaf_crown(SizeForm form) {
    auto records = std::make_unique<Records>();
    Records& r = *records;
    read_input(std::filesystem::path(TARVEN_EXAMPLES_DIR) / "broadleaf_c_band", r);
    std::ostringstream sink;
    Console console(sink);
    start_sweep(r, console);
    dielectric(r.registry, r.config, r.sweep.l_flags, r.dielectric.c_dielectric);
    for (int branch_class = 1; branch_class <= 6; ++branch_class) {
        CrownSizeDistribution& d = r.config.crown_sizes(branch_constituent(branch_class).k);
        d.form = form;
        d.spread = 0.3f;
    }
    return records;
}

void BM_CrownSizes(benchmark::State& state, SizeForm form) {
    const auto records = broadleaf_crown(form);
    Records& r = *records;
    ScatteringWorkers workers(static_cast<int>(state.range(0)));
    std::ostringstream sink;
    Console console(sink);
    UnconvergedSeries series;
    StageMemo memo;  // none: every iteration computes
    for (auto _ : state) {
        crown_layer(true, r.config, r.registry, r.dielectric.c_dielectric, r.sweep, r.crown, workers, console,
                    series, memo);
        benchmark::DoNotOptimize(r.crown.layer.ext(1)(1, 1));
        sink.str("");
    }
    state.counters["series_per_layer"] =
        static_cast<double>(workers.series_evaluations()) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_CrownSizes, single_size, SizeForm::none)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CrownSizes, lognormal_8_classes, SizeForm::lognormal)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
