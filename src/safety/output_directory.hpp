#pragma once
#include <filesystem>
#include <string>

namespace tarven {

// What is wrong with an output directory for a run ("tarven: the output directory ... does not
// exist; ..." or "... is not a directory"), or empty when it is a directory.
std::string output_directory_problem(const std::filesystem::path& dir);

}  // namespace tarven
