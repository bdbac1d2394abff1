#pragma once
// The estimates of a look-up table for measured sigma0, as retrieval.csv and
// retrieval.nc, one row per observation.
#include <ostream>
#include <string>
#include <vector>

#include "output/retrieval_files.hpp"
#include "retrieval/lookup_table.hpp"

namespace tarven {

// The text of an observation file, read whole: only a regular file of bounded size (a device,
// a FIFO or a directory given by mistake is refused with its name before anything is read);
// throws std::runtime_error naming the file.
std::string read_observation_file(const std::string& path);

// Retrieves the observations of `observed_text` (CSV, named `source` in messages) from the table
// at `table_path` and writes retrieval.csv and retrieval.nc into `dir`; throws on a failure.
// Returns the retrievals.
// With `refine_deck` (the deck the table was swept from) each answer is refined by least squares
// with the forward model.
std::vector<Retrieval> retrieve_into(const std::string& table_path, const std::string& observed_text,
                                     const std::string& source, double noise_db, const std::string& dir,
                                     const std::string& refine_deck = {}, int threads = 0);

}  // namespace tarven
