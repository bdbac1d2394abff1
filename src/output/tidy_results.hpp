#pragma once
// The tidy results beside the fixed-format files: results.csv, one row per combination and
// scattering term, and layers.csv, one row per combination. RFC 4180 CSV with a header row,
// "." as the decimal point, the varying inputs as the decimals the deck means (swept_value_text),
// the results as the shortest text that reads back as the same single-precision value, and an
// empty field where a value does not exist.
#include <string>
#include <vector>

#include "records/records.hpp"

namespace tarven {

inline constexpr const char* results_csv = "results.csv";
inline constexpr const char* layers_csv = "layers.csv";

// The column name of swept variable j (with its unit), or of the permittivity it walks
// through when that comes from a table ("<medium>_permittivity_real").
std::string csv_column_name(int j, const Configuration& config);

// The varying variables of a run, in variable order.
std::vector<int> varying_variables(const SweepState& sweep);

std::string results_header(const std::vector<int>& varying, const Configuration& config);
// The layers.csv header: the permittivity columns follow the stand's media (stand_permittivities).
std::string layers_header(const std::vector<int>& varying, const Configuration& config);

// The rows of one combination (number `combination`, in family `family`).
std::vector<std::string> results_rows(const std::vector<int>& varying, const Records& records,
                                      int combination, int family);
std::string layers_row(const std::vector<int>& varying, const Records& records, int combination, int family);

// The bytes of results.csv and layers.csv for a run of `combinations` combinations in `families`
// families: the rows of the stand's terms and layers with a typical length of a computed result,
// the leading fields of the current combination (the largest long long when beyond).
long long estimate_csv_bytes(const Records& records, long long combinations, long long families);

}  // namespace tarven
