#pragma once
// The per-combination records of the output files.
#include <string>
#include <vector>

#include "output/output_files.hpp"
#include "records/records.hpp"

namespace tarven {

inline constexpr float missing_db = -999.99f;  // printed for a coefficient of 0 or below

// sigma0 = 4 pi cos(theta) x stokes_mats, linear and in dB, of the total and the seven terms.
void format_output(const SweepState& sweep, const SolutionRecords& solution, OutputRecords& output);

// The lines of a record, and where its first value that is not finite lies (line 0: none).
struct RecordLines {
    std::vector<std::string> lines;
    int non_finite_line = 0;                        // 1-based line of the record
    int non_finite_first = 0, non_finite_last = 0;  // its columns
};

// The lines of one combination's record in the file holding `content`, starting with `label`
// (11 characters); continuation lines start with 11 blanks.
RecordLines result_record(OutputContent content, const std::string& label, const Records& records);

}  // namespace tarven
