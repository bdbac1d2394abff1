#pragma once
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/labels.hpp"
#include "records/records.hpp"

namespace tarven {

// An output file: its unit number, name, title and the l_files switch that selects it
// (0 for the files that are always written).
struct OutputFile {
    int unit;
    const char* name;
    const char* title;
    int l_files_switch;
};

inline constexpr std::array<OutputFile, 11> output_files{{
    {8, "forest_sigma_like.out", "Like-polarized Sigma0 Values ****", 0},
    {7, "forest_sigma_cross.out", "Cross-polarized Sigma0 Values (receive-transmit) ****", 0},
    {11, "forest_trans.out", "Transmissivity Values ****", 0},
    {12, "forest_phase_terms.out",
     "Phase Difference Values -- Total Contributions from Individual Terms ****", 0},
    {13, "forest_phase_crown.out",
     "Phase Difference Values -- Individual Constituent Contributions of the Crown ****", 0},
    {14, "forest_phase_trunk.out",
     "Phase Difference Values -- Individual Constituent Contributions of the Trunk and Ground ****", 0},
    {15, "polarimetric.out", "Canopy Transformation Matrices -- Total and Indiviual Terms ****", 1},
    {16, "forest_phase_mats.out", "Phase Matrices of Indiviual Layers ****", 2},
    {17, "forest_kappa_mats.out", "Kappa Matrices of Indiviual Layers ****", 3},
    {18, "forest_trans_mats.out", "Transmissivity Matrices of Indiviual Layers ****", 4},
    {19, "tarven2.data", "Misc. Values for TARVEN II input ****", 0},
}};

// Lines of the header and family blocks, one function per item, for the writer and tests.
std::vector<std::string> header_block(const OutputFile& file, const Records& records);
std::vector<std::string> family_echo_lines(const Records& records, const std::string& surface_name);
std::vector<std::string> column_headings(int unit, const LabelVariable& label);

// The output files of a run and what the writer keeps between combinations.
class OutputWriter {
public:
    explicit OutputWriter(std::filesystem::path output_dir) : output_dir_(std::move(output_dir)) {}

    // Writes everything of one combination: the header block on the first call, a family
    // block on the first call and when `new_family` is set, then the records.
    void write_data(bool new_family, const Records& records);
    // Closes the output files.
    void finish();

private:
    void open_files(const Configuration& config);
    void write_family_block(const Records& records);
    void put(std::size_t file, const std::string& line) { streams_[file] << line << '\n'; }

    std::filesystem::path output_dir_;
    std::array<std::ofstream, output_files.size()> streams_;
    std::array<bool, output_files.size()> open_{};
    bool header_written_ = false;
    int family_count_ = 0;
    LabelVariable label_;
    std::string surface_name_;
};

}  // namespace tarven
