#pragma once
// The tidy results beside the fixed-format files: results.csv, one row per combination and
// scattering term, and layers.csv, one row per combination. RFC 4180 CSV with a header row,
// "." as the decimal point, the varying inputs as the decimals the deck means (swept_value_text),
// the results as the shortest text that reads back as the same single-precision value, and an
// empty field where a value does not exist.
#include <cstddef>
#include <optional>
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

// The bytes of one combination's CSV rows after their leading fields (the combination and family
// numbers and the `varying` inputs), with their line ends: what varies from one combination to
// the next only by the lengths of its numbers.
long long csv_result_bytes(const std::vector<std::string>& results_rows, const std::string& layers_row,
                           std::size_t varying);

// The bytes of results.csv and layers.csv for a run of `combinations` combinations in `families`
// families (the largest long long when beyond): the headers; the leading fields, the varying
// inputs at the mean length of their values over the sweep; and the rest of each combination's
// rows, `result_bytes` where it was measured on a combination's rows (csv_result_bytes), else
// counted from the stand's terms and layers with a typical length of a computed result.
long long estimate_csv_bytes(const Records& records, long long combinations, long long families,
                             std::optional<long long> result_bytes = std::nullopt);

}  // namespace tarven
