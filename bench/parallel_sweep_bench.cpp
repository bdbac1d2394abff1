// A 2,000-combination sweep (40 look angles x 50 tree densities at 1.25 GHz, the look angle
// innermost) on 1 and on 8 threads in the same run: the counters give both times and the parallel
// efficiency, t1 / (8 t8). The stands:
//   0  tilted trunks of a diameter histogram, without the memo: every combination computes the
//      trunks' orientation and size averages;
//   1  the forest example's trunks, branches and leaves, with the memo: 40 crowns, then
//      combinations that reuse them;
//   2  the forest example's trunks alone, with the memo: cheap combinations, bound by the 15 MB
//      of output written in sweep order.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "bench_deck.hpp"
#include "run/run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarven;
using bench::overwrite;

enum Stand { tilted_trunks = 0, forest_crown = 1, forest_trunks = 2 };

fs::path look_angle_by_tree_density(const fs::path& root, Stand stand) {
    const fs::path deck =
        stand == tilted_trunks
            ? bench::deck_copy(root, fs::path(TARVEN_FIXTURES_DIR) / "decks" / "tilted_trunks_histogram")
            : bench::example_copy(root, "forest_stand");
    overwrite(deck / "sensor.input", 21, 17, "10.00");  // 10 to 49 degrees by 1
    overwrite(deck / "sensor.input", 21, 43, "49.00");
    overwrite(deck / "sensor.input", 21, 67, " 1.00");
    overwrite(deck / "trunk_and_gross_canopy.input", 29, 18, "0.0100");  // 0.01 to 0.50 trees/m2
    overwrite(deck / "trunk_and_gross_canopy.input", 29, 43, "0.5000");
    overwrite(deck / "trunk_and_gross_canopy.input", 29, 68, "0.0100");
    if (stand == forest_trunks) {
        overwrite(deck / "configuration.input", 29, 22, "0");  // no primary and secondary branches
        overwrite(deck / "configuration.input", 29, 33, "0");
        overwrite(deck / "configuration.input", 32, 11, "0");  // no leaves
    }
    bench::set_level(deck, 14, 1);  // look angle
    bench::set_level(deck, 15, 0);  // frequency: its first value
    bench::set_level(deck, 23, 2);  // tree density
    return deck;
}

double seconds_of_run(const RunOptions& options) {
    std::ostringstream account, diagnostics;
    const auto start = std::chrono::steady_clock::now();
    if (run(options, account, diagnostics) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ParallelSweep(benchmark::State& state) {
    const auto stand = static_cast<Stand>(state.range(0));
    const fs::path root = fs::temp_directory_path() / ("tarven_bench_parallel_" + std::to_string(stand));
    RunOptions options;
    options.paths = {look_angle_by_tree_density(root, stand), root / "output_dir"};
    options.progress = false;
    if (stand == tilted_trunks) options.cache_mb = 0;
    double one = 0.0, eight = 0.0;
    for (auto _ : state) {
        options.threads = 1;
        const double t1 = seconds_of_run(options);
        options.threads = 8;
        const double t8 = seconds_of_run(options);
        if (t1 < 0.0 || t8 < 0.0) {
            state.SkipWithError("the sweep did not run");
            break;
        }
        one += t1;
        eight += t8;
    }
    state.counters["t1_s"] = benchmark::Counter(one, benchmark::Counter::kAvgIterations);
    state.counters["t8_s"] = benchmark::Counter(eight, benchmark::Counter::kAvgIterations);
    state.counters["efficiency"] = eight > 0.0 ? one / (8.0 * eight) : 0.0;
    state.counters["combinations_per_s_8"] = benchmark::Counter(2000.0 * state.iterations() / eight);
    fs::remove_all(root);
}

BENCHMARK(BM_ParallelSweep)
    ->ArgNames({"stand"})
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

}  // namespace
