#pragma once
#include <filesystem>
#include <ostream>
#include <vector>

#include "common/console.hpp"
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
    int threads = 0;     // 0: TARVEN_THREADS, else the machine's
    bool live_progress = false;  // a progress line updated in place on standard error
    bool csv = true;     // results.csv and layers.csv beside the fixed-format files
};

// Resets the sweep state before the first cycle.
void initialize(CycleSwitches& cycle, SweepState& sweep);

// Reads the deck, refuses its impossible values and prepares the first combination (the
// sweep set-up and its permittivities) without opening any output file. Returns the exit
// status as run() would for a deck that stops there: 0, or 1 after a stop.
int prepare_first_cycle(const RunOptions& options, Console& console, std::ostream& diagnostics);

// The sweep of a deck: its varying quantities by loop level, the number of combinations and
// of families, and the estimated size of the fixed-format output.
struct SweepPlan {
    struct Level {
        int level = 0;
        std::vector<int> variables;  // stepped together
        int values = 0;
    };
    std::vector<Level> levels;  // innermost first
    long long combinations = 1;
    long long families = 1;
    long long output_bytes = 0;
};

// The plan of the deck whose first combination `records` holds.
SweepPlan sweep_plan(const Records& records);

// --check: reads the whole deck and refuses what a run would refuse, all value problems at
// once, on `diagnostics`; prints the sweep plan on `out`; writes nothing. Returns 0 when the
// deck would run, 1 otherwise.
int check_deck(const RunOptions& options, std::ostream& out, std::ostream& diagnostics);

// Reads the deck and runs every combination. Returns the exit status: 0 for a normal end,
// 1 after a logged error or a stopping message.
int run(const RunOptions& options, Console& console, std::ostream& diagnostics);

}  // namespace tarven
