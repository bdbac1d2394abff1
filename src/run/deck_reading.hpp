#pragma once
// The deck as a run reads it: every file read, its values checked before any output file is
// opened, and what the run could not write refused before its first combination.
#include <ostream>
#include <vector>

#include "input/value_ranges.hpp"
#include "records/records.hpp"
#include "run/run.hpp"
#include "safety/manifest.hpp"

namespace tarven {

// Prints (with `warnings`) the warnings of a deck, then its refused values and the codes and
// values a stage would stop on, one line each.
void print_value_problems(const DeckValueProblems& problems, bool warnings, std::ostream& diagnostics);

// Reads the deck and refuses what a run cannot compute; a deck with fields that may not say
// what was meant gets one line, and --check lists them. Returns the names of the files read.
std::vector<DeckFileDigest> read_checked_input(const RunPaths& paths, Records& records,
                                               std::ostream& diagnostics);

// Stops the run, before its first combination, when it could not create or replace its output
// files or log a deck error: every reason, one line each.
void refuse_unwritable_outputs(const RunOptions& options, const Configuration& config);

}  // namespace tarven
