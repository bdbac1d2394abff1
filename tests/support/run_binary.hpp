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

BinaryRun run_tarven(const std::filesystem::path& deck_dir);

}  // namespace tarven::testing
