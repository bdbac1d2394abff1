// A whole run of a bundled example deck: reading, every combination and every output file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "run/run.hpp"

namespace {

using namespace tarven;

void BM_ExampleRun(benchmark::State& state, const char* deck) {
    const auto output = std::filesystem::temp_directory_path() / ("tarven_bench_" + std::string(deck));
    std::filesystem::create_directories(output);
    RunOptions options;
    options.paths = {std::filesystem::path(TARVEN_EXAMPLES_DIR) / deck, output};
    for (auto _ : state) {
        std::ostringstream account, diagnostics;
        if (run(options, account, diagnostics) != 0) state.SkipWithError(diagnostics.str().c_str());
    }
    std::filesystem::remove_all(output);
}

BENCHMARK_CAPTURE(BM_ExampleRun, forest_stand, "forest_stand")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
