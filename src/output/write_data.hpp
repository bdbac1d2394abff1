#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/labels.hpp"
#include "output/netcdf_file.hpp"
#include "output/output_files.hpp"
#include "output/partial_file.hpp"
#include "output/result_cube.hpp"
#include "output/result_records.hpp"
#include "records/records.hpp"

namespace tarven {

// Lines of the header and family blocks, one function per item, for the writer and tests.
std::vector<std::string> header_block(const OutputFile& file, const Records& records);
std::vector<std::string> family_echo_lines(const Records& records, const std::string& surface_name);
std::vector<std::string> column_headings(OutputContent content, const LabelVariable& label);
// The family block of a file: a blank line, " Family Number n", a blank line, the echo lines,
// the column headings.
std::vector<std::string> family_block(const OutputFile& file, int family_number,
                                      const std::vector<std::string>& echo, const LabelVariable& label);

// Whether the configuration writes `file`.
bool file_selected(const OutputFile& file, const Configuration& config);

// The bytes the fixed-format files of a run of `combinations` combinations in `families`
// families will hold, from the lines of the current combination (the layouts are fixed).
long long estimate_output_bytes(const Records& records, long long combinations, long long families);

// One output file as a run leaves it: its name, the name it has on disk (the name itself, or the
// name with ".partial" when the run did not end normally), its size and SHA-256.
struct OutputFileState {
    std::string name;
    std::string file;
    std::uint64_t size = 0;
    std::string sha256;
};

// Where an interrupted or stopped run's files end, to continue them.
struct OutputResumePoint {
    int combinations = 0;  // whole combinations in every file
    int families = 0;      // families begun
    std::vector<OutputFileState> files;
};

// Where the families of the files stand: the families begun and the label variable of the records,
// chosen where a family begins. The first combination a writer writes begins a family.
struct FamilyCursor {
    bool started = false;
    int families = 0;
    LabelVariable label;
    // Moves to the combination whose records are `records`; whether it begins a family.
    bool advance(bool new_family, const Records& records);
};

// What a writer forms of each combination: the fixed-format records, the CSV rows, the cube's
// values (with its layout).
struct FormingChoice {
    bool fixed = true;
    bool csv = false;
    const CubeLayout* cube = nullptr;
};

// The record lines of one combination in every file a run of the configuration writes, formed
// apart from the writer (on a worker, while another combination is written), at its place
// `family` (as advanced to it).
struct FormedCombination {
    std::array<RecordLines, output_files.size()> records;  // empty for a file not written
    std::vector<std::string> results_rows;                 // with csv
    std::string layers_row;
    std::optional<CubeEntry> cube;  // with a cube
    Sigma0 sigma_0;                 // the combination's, as format_output left it (for the run's tallies)
};
FormedCombination form_combination(const FamilyCursor& family, const Records& records, int combination,
                                   const FormingChoice& choice);

// The output files of a run and what the writer keeps between combinations. Every file is
// written under its temporary name (see PartialFile) in whole combinations; finish() renames
// them into place.
class OutputWriter {
public:
    // The fixed-format files alone, or the formats chosen; `cube` receives the cube too.
    explicit OutputWriter(std::filesystem::path output_dir, OutputFormats formats = {true, false, false},
                          CubeSink* cube = nullptr)
        : output_dir_(std::move(output_dir)), formats_(formats), cube_sink_(cube) {}

    // The cube's layout, from the records of the run's first combination (start_loop has run),
    // before any combination is formed; `deck_digests` name the deck files and their SHA-256.
    // Nothing when the fixed-format files are written without netCDF or a cube sink.
    void prepare_cube(const Records& records,
                      const std::vector<std::pair<std::string, std::string>>& deck_digests);

    // Writes everything of one combination (number `combination` of the run): the header
    // block on the first call, a family block on the first call and when `new_family` is set,
    // then the records, and commits them in every file at once. A record value that is not
    // finite stops the run before the records of the combination are written, with a line
    // naming the file, the combination, the record line and columns and the column heading. A
    // file the system refuses to write stops the run at once ("failed writing FILE: reason"),
    // every file cut back to the combination before.
    void write_combination(bool new_family, const Records& records, int combination);
    // The same with the record lines formed already, by form_combination at family_cursor()
    // advanced to this combination.
    void write_formed(bool new_family, const Records& records, const FormedCombination& formed,
                      int combination);
    // Where the families stand after the last combination written.
    const FamilyCursor& family_cursor() const { return cursor_; }
    const OutputFormats& formats() const { return formats_; }
    // What a worker forms of each combination for this writer.
    FormingChoice forming() const {
        return {formats_.fixed, formats_.csv, cube_layout_ ? &*cube_layout_ : nullptr};
    }
    // Continues the files of an interrupted run at `point` (the header and its families are in
    // them); an empty text, or why they cannot be continued.
    std::string resume(const OutputResumePoint& point, const Records& records);
    // Numbers the first family this writer writes `families` + 1 (a shard of a sweep).
    void start_after_family(int families) { cursor_.families = families; }
    // Renames the files into place: the run ended normally. A rename that fails stops the run
    // (every failure a line) once every other file is in place.
    void finish();
    // Whether finish() left a file out of place, every combination written.
    bool finish_failed() const { return finish_failed_; }
    // Closes the files, kept under their temporary names: the run ended early.
    void keep_partial();
    // Whether this writer has created its files.
    bool wrote_files() const { return header_written_; }
    int combinations_written() const { return combinations_; }
    int families_written() const { return cursor_.families; }
    // The files as they stand: under their final names after finish(), else as .partial.
    std::vector<OutputFileState> file_states() const;
    // The names of every file a run of this configuration writes in these formats.
    static std::vector<std::string> file_names(const Configuration& config, const OutputFormats& formats);
    // The first write that failed: the file and the system's reason (empty: none failed).
    const std::string& failed_write() const { return failed_write_; }

private:
    void open_files(const Records& records);
    void write_family_block(const Records& records);
    void put(std::size_t file, const std::string& line) {
        files_[file].write(line);
        files_[file].write("\n");
    }
    [[noreturn]] void stop_non_finite(const OutputFile& file, const RecordLines& record,
                                      int combination) const;
    // Writes and commits what the combination buffered in every file, or cuts every file back.
    void commit_combination();
    std::vector<PartialFile*> open_files_list();

    std::filesystem::path output_dir_;
    OutputFormats formats_;
    CubeSink* cube_sink_ = nullptr;
    std::optional<CubeLayout> cube_layout_;
    std::unique_ptr<NetcdfFile> netcdf_;
    PartialFile results_, layers_;
    std::array<PartialFile, output_files.size()> files_;
    bool header_written_ = false;
    bool finish_failed_ = false;
    FamilyCursor cursor_;
    int combinations_ = 0;
    std::string surface_name_;
    std::string failed_write_;
};

}  // namespace tarven
