#pragma once
// The above-ground dry biomass of the stand: for each constituent, its number per unit ground
// area times the volume of one times its dry-material density, from the deck's own sizes.
//   trunks:   tree density x pi d^2 / 4 x trunk height
//   branches: number density x crown height x pi d^2 / 4 x length
//   needles:  number density x crown height x pi d^2 / 4 x length
//   leaves:   number density x crown height x pi d^2 / 4 x thickness
// The dry density is the deck's where its permittivity form reads it (the dry-density form of
// the vegetation model); elsewhere the deck gives none that means anything, and a typical one
// stands in: 0.5 g/cm3 for wood (trunks, branches), 0.3 g/cm3 for foliage (leaves, needles).
#include <array>

#include "records/records.hpp"

namespace tarven {

inline constexpr double default_wood_dry_density = 0.5;     // g/cm3
inline constexpr double default_foliage_dry_density = 0.3;  // g/cm3

// The constituents in biomass order, with their names in the outputs.
inline constexpr int biomass_parts = 9;
inline constexpr std::array<const char*, biomass_parts> biomass_part_names{
    {"trunks", "branch1", "branch2", "branch3", "branch4", "branch5", "branch6", "leaves", "needles"}};

struct StandBiomass {
    std::array<double, biomass_parts> parts{};  // t/ha; 0 for an absent constituent
    // Whether a present constituent's dry density is the default.
    std::array<bool, biomass_parts> default_density{};
    double total() const;
};

// The constituent number of each biomass part.
inline constexpr std::array<int, biomass_parts> biomass_part_constituents{
    {constituent::trunk, constituent::br1, constituent::br2, constituent::br3, constituent::br4,
     constituent::br5, constituent::br6, constituent::leaf, constituent::needle}};

// Whether constituent k's biomass takes the default dry density: the deck gives one only under
// the dry-density form of the vegetation model.
inline bool takes_default_dry_density(int k, const Configuration& config) {
    const auto& l = config.l_configure;
    return !(l(configure::dry_density_model(k)) && !l(configure::permittivity_table(k)));
}

// Stops the run, naming the constituent, where the deck's sizes and densities put a biomass
// beyond single precision, or naming the parts where they do not fit it together (an input
// problem: the outputs hold single-precision values).
StandBiomass stand_biomass(const Configuration& config, const Registry& registry);

}  // namespace tarven
