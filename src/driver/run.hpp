#pragma once
#include <filesystem>
#include <ostream>

#include "common/console.hpp"
#include "records/records.hpp"
#include "sweep/start_loop.hpp"

namespace tarven {

struct RunPaths {
    std::filesystem::path deck_dir = ".";
    std::filesystem::path output_dir = "../output_dir";
};

// Resets the sweep state before the first cycle.
void initialize(CycleSwitches& cycle, SweepState& sweep);

// Reads the deck and runs every combination. Returns the exit status: 0 for a normal end,
// 1 after a logged error or a stopping message.
int run(const RunPaths& paths, Console& console, std::ostream& diagnostics);

}  // namespace tarven
