#pragma once
#include <filesystem>

#include "common/console.hpp"
#include "records/records.hpp"

namespace tarven {

// Converts the results of a combination to decibels; nothing to convert yet.
void format_output(Records& records);

// The output files of a run and what the writer keeps between combinations.
class OutputWriter {
public:
    explicit OutputWriter(std::filesystem::path output_dir) : output_dir_(std::move(output_dir)) {}

    // Writes everything of one combination: the header block on the first call, a family
    // block when `new_family` is set, then the records.
    void write_data(bool& new_family, Records& records, Console& console);
    // Closes the output files.
    void finish();

private:
    std::filesystem::path output_dir_;
};

}  // namespace tarven
