#pragma once
// Refinement of a look-up-table answer by least squares with the forward model itself: a small
// damped least-squares fit of the quantities an observation leaves free, from the best table
// entry, within the table's ranges, each cost evaluation a run of the deck with those
// quantities at single values.
#include <filesystem>
#include <string>
#include <vector>

#include "retrieval/lookup_table.hpp"

namespace tarven {

// `deck_dir` is the deck the table was swept from; `scratch` a directory for its runs.
Refinement refine(const LookupTable& table, const Observation& observation, const Retrieval& retrieval,
                  const std::filesystem::path& deck_dir, const std::filesystem::path& scratch, int threads);

}  // namespace tarven
