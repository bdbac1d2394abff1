// A 2,000-combination sweep (40 look angles x 50 tree densities at 1.25 GHz, the look angle
// innermost) of a trunk stand and of a crown stand, on 1 and on 8 threads in the same run: the
// counters give both times and the parallel efficiency, t1 / (8 t8).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "bench_deck.hpp"
#include "driver/run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarven;
using bench::overwrite;

// The forest-stand example over the sweep; `crown`: with its branches and leaves, else trunks only.
fs::path look_angle_by_tree_density(const fs::path& root, bool crown) {
    const fs::path deck = bench::example_copy(root, "forest_stand");
    overwrite(deck / "sensor.input", 21, 17, "10.00");  // 10 to 49 degrees by 1
    overwrite(deck / "sensor.input", 21, 43, "49.00");
    overwrite(deck / "sensor.input", 21, 67, " 1.00");
    overwrite(deck / "trunk_and_gross_canopy.input", 29, 18, "0.0100");  // 0.01 to 0.50 trees/m2
    overwrite(deck / "trunk_and_gross_canopy.input", 29, 43, "0.5000");
    overwrite(deck / "trunk_and_gross_canopy.input", 29, 68, "0.0100");
    if (!crown) {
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
    const bool crown = state.range(0) != 0;
    const fs::path root = fs::temp_directory_path() / (std::string("tarven_bench_parallel_") + (crown ? "crown" : "trunk"));
    RunOptions options;
    options.paths = {look_angle_by_tree_density(root, crown), root / "output_dir"};
    options.progress = false;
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

BENCHMARK(BM_ParallelSweep)->ArgNames({"crown"})->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
