#pragma once
// The files of a retrieval: retrieval.csv (RFC 4180, a row per observation) and retrieval.nc
// (netCDF-4, CF-1.8, dimension `observation`), each written whole under NAME.partial and renamed
// into place, so that a retrieval that fails leaves an earlier one's files as they were.
#include <filesystem>
#include <string>
#include <vector>

#include "retrieval/lookup_table.hpp"

namespace tarven {

inline constexpr const char* retrieval_csv = "retrieval.csv";
inline constexpr const char* retrieval_nc = "retrieval.nc";

// Writes both files into `dir`; throws std::runtime_error naming the file on a failure.
void write_retrieval_files(const std::vector<Retrieval>& retrievals, const std::filesystem::path& dir);

}  // namespace tarven
