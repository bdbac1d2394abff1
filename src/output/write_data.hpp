#pragma once
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/labels.hpp"
#include "output/output_files.hpp"
#include "output/result_records.hpp"
#include "records/records.hpp"

namespace tarven {

// Lines of the header and family blocks, one function per item, for the writer and tests.
std::vector<std::string> header_block(const OutputFile& file, const Records& records);
std::vector<std::string> family_echo_lines(const Records& records, const std::string& surface_name);
std::vector<std::string> column_headings(OutputContent content, const LabelVariable& label);
// The family block of a file: a blank line, " Family Number n", a blank line, the echo lines,
// the column headings.
std::vector<std::string> family_block(const OutputFile& file, int family_number, const std::vector<std::string>& echo,
                                      const LabelVariable& label);

// Whether the configuration writes `file`.
bool file_selected(const OutputFile& file, const Configuration& config);

// The bytes the fixed-format files of a run of `combinations` combinations in `families`
// families will hold, from the lines of the current combination (the layouts are fixed).
long long estimate_output_bytes(const Records& records, long long combinations, long long families);

// The output files of a run and what the writer keeps between combinations.
class OutputWriter {
public:
    // `tidy`: also results.csv and layers.csv.
    explicit OutputWriter(std::filesystem::path output_dir, bool tidy = false)
        : output_dir_(std::move(output_dir)), tidy_(tidy) {}

    // Writes everything of one combination (number `combination` of the run): the header
    // block on the first call, a family block on the first call and when `new_family` is set,
    // then the records. A record value that is not finite stops the run before the records of
    // the combination are written, with a line naming the file, the combination, the record
    // line and columns and the column heading.
    void write_data(bool new_family, const Records& records, int combination);
    // Closes the output files.
    void finish();
    // Whether this writer has opened (and so rewritten) the output files.
    bool wrote_files() const { return header_written_; }

private:
    void open_files(const Configuration& config);
    void write_family_block(const Records& records);
    void put(std::size_t file, const std::string& line) { streams_[file] << line << '\n'; }
    [[noreturn]] void stop_non_finite(const OutputFile& file, const RecordLines& record, int combination) const;

    void open_tidy_files(const Records& records);
    void write_tidy_rows(const Records& records, int combination);

    std::filesystem::path output_dir_;
    bool tidy_ = false;
    std::ofstream results_, layers_;
    std::vector<int> varying_;  // the columns of the tidy files
    std::array<std::ofstream, output_files.size()> streams_;
    std::array<bool, output_files.size()> open_{};
    bool header_written_ = false;
    int family_count_ = 0;
    LabelVariable label_;
    std::string surface_name_;
};

}  // namespace tarven
