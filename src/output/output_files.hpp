#pragma once
// The output files of a run: what each holds, its name, its title and the switch that selects it.
#include <array>

#include "records/configuration.hpp"

namespace tarven {

// What an output file holds.
enum class OutputContent {
    sigma_like,               // like-polarised sigma0 of the total and the seven terms
    sigma_cross,              // cross-polarised sigma0
    transmissivity,           // transmissivities of the canopy and its layers
    phase_terms,              // phase differences of the total and the terms
    phase_crown,              // phase differences of the crown's propagation and contributions
    phase_trunk,              // phase differences of the ground and the trunk layer
    polarimetric,             // transformation (Mueller) matrices of the total and the terms
    phase_matrices,           // layer phase matrices
    kappa_matrices,           // layer extinction matrices
    transmissivity_matrices,  // layer transmissivity matrices
    second_stage,             // ground reflection and layer M matrices for a second-stage model
};

// The formats a run writes its results in: the fixed-format files, the tidy CSV files
// (results.csv, layers.csv), the netCDF cube (results.nc).
struct OutputFormats {
    bool fixed = true;
    bool csv = true;
    bool netcdf = false;
    bool operator==(const OutputFormats&) const = default;
};

// An output file: what it holds, its name, title and the l_files switch that selects it (0 for
// the files that are always written).
struct OutputFile {
    OutputContent content;
    const char* name;
    const char* title;
    int l_files_switch;
};

inline constexpr std::array<OutputFile, 11> output_files{{
    {OutputContent::sigma_like, "forest_sigma_like.out", "Like-polarized Sigma0 Values ****", 0},
    {OutputContent::sigma_cross, "forest_sigma_cross.out",
     "Cross-polarized Sigma0 Values (receive-transmit) ****", 0},
    {OutputContent::transmissivity, "forest_trans.out", "Transmissivity Values ****", 0},
    {OutputContent::phase_terms, "forest_phase_terms.out",
     "Phase Difference Values -- Total Contributions from Individual Terms ****", 0},
    {OutputContent::phase_crown, "forest_phase_crown.out",
     "Phase Difference Values -- Individual Constituent Contributions of the Crown ****", 0},
    {OutputContent::phase_trunk, "forest_phase_trunk.out",
     "Phase Difference Values -- Individual Constituent Contributions of the Trunk and Ground ****", 0},
    {OutputContent::polarimetric, "polarimetric.out",
     "Canopy Transformation Matrices -- Total and Indiviual Terms ****", optional_file::polarimetric},
    {OutputContent::phase_matrices, "forest_phase_mats.out", "Phase Matrices of Indiviual Layers ****",
     optional_file::phase_matrices},
    {OutputContent::kappa_matrices, "forest_kappa_mats.out", "Kappa Matrices of Indiviual Layers ****",
     optional_file::kappa_matrices},
    {OutputContent::transmissivity_matrices, "forest_trans_mats.out",
     "Transmissivity Matrices of Indiviual Layers ****", optional_file::transmissivity_matrices},
    {OutputContent::second_stage, "tarven2.data", "Misc. Values for TARVEN II input ****", 0},
}};

}  // namespace tarven
