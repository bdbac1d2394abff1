// A three-quantity sweep of the forest-stand example (3 look angles x 2 soil moistures x 2 tree
// densities at 1.25 GHz) in each of its six loop orders: with the stage results remembered by
// their inputs, the order costs little.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_deck.hpp"
#include "run/run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarven;
using bench::overwrite;

// The deck in root/deck with look angle, soil moisture and tree density at the given levels.
fs::path three_quantity_sweep(const fs::path& root, int look_angle, int soil_moisture, int tree_density) {
    const fs::path deck = bench::example_copy(root, "forest_stand");
    overwrite(deck / "sensor.input", 21, 17, "20.00");
    overwrite(deck / "sensor.input", 21, 43, "40.00");
    overwrite(deck / "ground.input", 23, 18, "0.2500");
    overwrite(deck / "ground.input", 23, 43, "0.3500");
    overwrite(deck / "ground.input", 23, 68, "0.1000");
    overwrite(deck / "trunk_and_gross_canopy.input", 29, 18, "0.1000");
    overwrite(deck / "trunk_and_gross_canopy.input", 29, 43, "0.2000");
    overwrite(deck / "trunk_and_gross_canopy.input", 29, 68, "0.1000");
    bench::set_level(deck, 14, look_angle);
    bench::set_level(deck, 15, 0);  // frequency: its first value
    bench::set_level(deck, 16, soil_moisture);
    bench::set_level(deck, 23, tree_density);
    return deck;
}

// Levels of look angle, soil moisture and tree density; the memo cap in MiB.
void BM_LoopOrder(benchmark::State& state) {
    const int look_angle = static_cast<int>(state.range(0)), soil_moisture = static_cast<int>(state.range(1)),
              tree_density = static_cast<int>(state.range(2));
    const fs::path root =
        fs::temp_directory_path() /
        ("tarven_bench_loop_order_" + std::to_string(look_angle) + std::to_string(soil_moisture) +
         std::to_string(tree_density) + "_" + std::to_string(state.range(3)));
    RunOptions options;
    options.paths = {three_quantity_sweep(root, look_angle, soil_moisture, tree_density),
                     root / "output_dir"};
    options.progress = false;
    options.threads = 1;  // steadier times on a shared machine; the results do not depend on it
    options.cache_mb = static_cast<std::size_t>(state.range(3));
    for (auto _ : state) {
        std::ostringstream account, diagnostics;
        if (run(options, account, diagnostics) != 0) state.SkipWithError(diagnostics.str().c_str());
    }
    fs::remove_all(root);
}

BENCHMARK(BM_LoopOrder)
    ->ArgNames({"angle", "moisture", "density", "cache_mb"})
    ->Args({1, 2, 3, 256})
    ->Args({1, 3, 2, 256})
    ->Args({2, 1, 3, 256})
    ->Args({2, 3, 1, 256})
    ->Args({3, 1, 2, 256})
    ->Args({3, 2, 1, 256})
    ->Args({1, 2, 3, 0})
    ->Args({3, 2, 1, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
