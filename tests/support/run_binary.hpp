#pragma once
// Runs the built tarven binary in a deck directory, as a user would.
#include <filesystem>
#include <string>

namespace tarven::testing {

struct BinaryRun {
    int status = -1;
    std::string out;  // console
    std::string err;  // diagnostics
};

// `environment` is prefixed to the command, e.g. "TARVEN_THREADS=2".
BinaryRun run_tarven(const std::filesystem::path& deck_dir, const std::string& environment = "");

}  // namespace tarven::testing
