#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "common/console.hpp"
#include "input/value_ranges.hpp"
#include "output/output_files.hpp"
#include "output/result_cube.hpp"
#include "plan/shard.hpp"
#include "records/records.hpp"
#include "sweep/start_loop.hpp"

namespace tarven {

struct RunPaths {
    std::filesystem::path deck_dir = ".";
    std::filesystem::path output_dir = "../output_dir";
};

// How a run is made, from the command line.
struct RunOptions {
    RunPaths paths;
    int threads = 0;             // 0: TARVEN_THREADS, else the machine's
    bool live_progress = false;  // a progress line updated in place on standard error
    bool progress = true;        // progress on standard error (--quiet: none)
    OutputFormats formats;       // fixed-format files, results.csv and layers.csv, results.nc
    CubeSink* cube = nullptr;    // also receives the results as a cube (the Python module's arrays)
    // Called after each combination written with the combinations done and planned.
    std::function<void(long long, long long)> on_progress;
    bool verbose = false;        // the whole console text on standard output too, not only in console.log
    bool strict = false;         // any warning of the run makes its exit status 3
    bool force = false;          // start a run that is larger than the guards allow
    bool resume = false;         // continue an interrupted or stopped run from its .partial files
    ShardChoice shard;           // --shard K/N: only the K-th of N ranges of families
    std::size_t cache_mb = 256;  // memory (MiB) of the stage results remembered by their inputs; 0: none
    // Set when the run stops because the deck itself is refused (its reading or its values), not
    // for any other stop: how a caller tells a deck that cannot run from a run that stopped.
    bool* deck_refused = nullptr;
};

// Reads the deck, refuses its impossible values and prepares the first combination (the
// sweep set-up and its permittivities) without opening any output file. Returns the exit
// status as run() would for a deck that stops there: 0, or 1 after a stop.
int prepare_first_cycle(const RunOptions& options, Console& console, std::ostream& diagnostics);

// Reads the deck and runs every combination. The whole console text goes to console.log in the
// output directory (and with --verbose to `out`); `out` gets a short account of the run and the
// console line of a stop. Returns the exit status: 0 for a normal end, 1 after a logged error or
// a stopping message, 3 for a normal end with warnings under --strict.
int run(const RunOptions& options, std::ostream& out, std::ostream& diagnostics);

}  // namespace tarven
