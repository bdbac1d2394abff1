#pragma once
// Output files of an earlier run that this run does not write (a file switched off, --no-csv,
// results.nc, the .partial files of an interrupted run): left in the output directory they
// would sit beside this run's files as if they were its own. Only the program's own output file
// names are ever touched; the error log of an earlier stop stays, as a run that ends normally
// never touches it.
#include <filesystem>
#include <string>
#include <vector>

#include "output/output_files.hpp"
#include "records/configuration.hpp"

namespace tarven {

// The files of `dir` that a run of this configuration in these formats does not write, by name.
std::vector<std::string> stale_outputs(const std::filesystem::path& dir, const Configuration& config,
                                       const OutputFormats& formats);

// Removes them; returns the names removed (a file that cannot be removed is a stop naming it).
std::vector<std::string> remove_stale_outputs(const std::filesystem::path& dir, const Configuration& config,
                                              const OutputFormats& formats);

}  // namespace tarven
