#pragma once
// A run whose every combination is written but whose files are not all in place: a rename at its
// end failed (a directory where a final name should be). Its manifest lists each file under the
// name it has, and --resume puts the others in place.
#include <filesystem>
#include <string>
#include <vector>

#include "safety/manifest.hpp"

namespace tarven {

// Whether every combination the run of `m` computes is in its files.
bool every_combination_written(const RunManifest& m);

// The line that says how to finish such a run in `dir`, whose files stand as `outputs` say.
std::string how_to_finish(const std::filesystem::path& dir, const std::vector<OutputFileState>& outputs);

// --resume of such a run: every file must be as `m` records it under the name it has; the others
// are renamed into place and the manifest says the run is complete. Returns the names put in
// place. A rename that fails again stops with its line and how_to_finish, the manifest brought
// up to date first.
std::vector<std::string> put_in_place(const std::filesystem::path& dir, RunManifest m);

}  // namespace tarven
