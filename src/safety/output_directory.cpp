/*
 * Checks that a path leads to an existing directory, through links too, and words the problem as
 * missing or as something else there.
 */
#include "safety/output_directory.hpp"

namespace tarven {

std::string output_directory_problem(const std::filesystem::path& dir) {
    std::error_code ignored;
    if (std::filesystem::is_directory(dir, ignored)) return {};
    return "tarven: the output directory " + dir.string() +
           (std::filesystem::exists(dir, ignored) ? " is not a directory"
                                                  : " does not exist; create it before the run");
}

}  // namespace tarven
