#pragma once
// tarven retrieve: the estimates of a look-up table for measured sigma0, as retrieval.csv and
// retrieval.nc, one row per observation.
#include <ostream>
#include <string>
#include <vector>

#include "retrieval/lookup_table.hpp"

namespace tarven {

inline constexpr const char* retrieval_csv = "retrieval.csv";
inline constexpr const char* retrieval_nc = "retrieval.nc";

// `arguments` after "retrieve": --table DIR_OR_NC --observed FILE [--output DIR] [--noise-db X]
// [--refine DECK] [--threads N].
// Returns the exit status: 0, 1 when it cannot retrieve, 2 for arguments not understood.
int retrieve_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& diagnostics);

// Retrieves the observations of `observed_text` (CSV, named `source` in messages) from the table
// at `table_path` and writes retrieval.csv and retrieval.nc into `dir`; throws on a failure.
// Returns the retrievals.
// With `refine_deck` (the deck the table was swept from) each answer is refined by least squares
// with the forward model.
std::vector<Retrieval> retrieve_into(const std::string& table_path, const std::string& observed_text,
                                     const std::string& source, double noise_db, const std::string& dir,
                                     const std::string& refine_deck = {}, int threads = 0);

// Writes the retrievals as a netCDF file (dimension `observation`); throws on a failure.
void write_retrievals_netcdf(const std::vector<Retrieval>& retrievals, const std::string& path);

}  // namespace tarven
