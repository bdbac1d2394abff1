/*
 * Holds a fixed table of names and units and the two lookups over it, one from number to entry and
 * one from key to number. The position in the table is the only link between a quantity and its
 * number: entry 0 belongs to variable 1. Both lookups rest on that shift by one, and
 * variable_of_key goes through quantity_name, so the shift is written in one place. Nothing here
 * changes at run time.
 */
#pragma once
// The 61 swept quantities by name, for the Python module and the netCDF file: a snake_case key
// (the tidy CSV column without its unit), a long name and the units as UDUNITS writes them.
#include <array>
#include <string_view>

#include "records/sweep.hpp"
#include "records/variables.hpp"

namespace tarven {

// Plain pointers are enough because the entries point to string literals, which live as long as
// the program. Code may keep a pointer or a reference to an entry without copying it.
struct QuantityName {
    // Must be unique in the table, since the search by key stops at the first match.
    const char* key;
    // Descriptive text only; the lookups do not use it.
    const char* long_name;
    const char* units;  // "1" for a ratio, "" for none
};

// The order must follow the numbering of the swept variables. Branch class 1 takes 25 to 29, the
// three temperatures 30 to 32, and class c from 2 to 6 starts at 33 + 5 (c - 2), so class 4 starts
// at 43. An entry too many does not compile, but one too few does: the last entry would then hold
// null pointers, which variable_of_key must not compare. Units differ between similar quantities,
// as needle_length is in cm and branch1_length in m, and they are labels that convert nothing.
inline constexpr std::array<QuantityName, variable_count> quantity_names{{
    {"look_angle", "radar look angle from the vertical", "degree"},
    {"frequency", "radar frequency", "GHz"},
    {"soil_moisture", "volumetric soil moisture", "cm3 cm-3"},
    {"rms_height", "rms height of the ground surface", "cm"},
    {"correlation_length", "correlation length of the ground surface", "cm"},
    {"sand_percent", "sand content of the soil", "percent"},
    {"clay_percent", "clay content of the soil", "percent"},
    {"salinity", "salinity of the standing water", "1e-3"},
    {"trunk_moisture", "gravimetric moisture of the trunks", "g g-1"},
    {"tree_density", "number of trees per unit ground area", "m-2"},
    {"trunk_dry_density", "dry-material density of the trunks", "g cm-3"},
    {"crown_height", "depth of the crown layer", "m"},
    {"trunk_diameter", "trunk diameter", "cm"},
    {"trunk_height", "trunk height", "m"},
    {"leaf_moisture", "gravimetric moisture of the leaves", "g g-1"},
    {"leaf_dry_density", "dry-material density of the leaves", "g cm-3"},
    {"leaf_density", "number of leaves per unit crown volume", "m-3"},
    {"leaf_diameter", "leaf diameter", "cm"},
    {"leaf_thickness", "leaf thickness", "cm"},
    {"needle_moisture", "gravimetric moisture of the needles", "g g-1"},
    {"needle_dry_density", "dry-material density of the needles", "g cm-3"},
    {"needle_density", "number of needles per unit crown volume", "m-3"},
    {"needle_diameter", "needle diameter", "cm"},
    {"needle_length", "needle length", "cm"},
    {"branch1_moisture", "gravimetric moisture of branch class 1", "g g-1"},
    {"branch1_dry_density", "dry-material density of branch class 1", "g cm-3"},
    {"branch1_density", "number of branches of class 1 per unit crown volume", "m-3"},
    {"branch1_diameter", "diameter of branch class 1", "cm"},
    {"branch1_length", "length of branch class 1", "m"},
    {"soil_temperature", "soil temperature", "degree_Celsius"},
    {"vegetation_temperature", "vegetation temperature", "degree_Celsius"},
    {"water_temperature", "temperature of the standing water", "degree_Celsius"},
    {"branch2_moisture", "gravimetric moisture of branch class 2", "g g-1"},
    {"branch2_dry_density", "dry-material density of branch class 2", "g cm-3"},
    {"branch2_density", "number of branches of class 2 per unit crown volume", "m-3"},
    {"branch2_diameter", "diameter of branch class 2", "cm"},
    {"branch2_length", "length of branch class 2", "m"},
    {"branch3_moisture", "gravimetric moisture of branch class 3", "g g-1"},
    {"branch3_dry_density", "dry-material density of branch class 3", "g cm-3"},
    {"branch3_density", "number of branches of class 3 per unit crown volume", "m-3"},
    {"branch3_diameter", "diameter of branch class 3", "cm"},
    {"branch3_length", "length of branch class 3", "m"},
    {"branch4_moisture", "gravimetric moisture of branch class 4", "g g-1"},
    {"branch4_dry_density", "dry-material density of branch class 4", "g cm-3"},
    {"branch4_density", "number of branches of class 4 per unit crown volume", "m-3"},
    {"branch4_diameter", "diameter of branch class 4", "cm"},
    {"branch4_length", "length of branch class 4", "m"},
    {"branch5_moisture", "gravimetric moisture of branch class 5", "g g-1"},
    {"branch5_dry_density", "dry-material density of branch class 5", "g cm-3"},
    {"branch5_density", "number of branches of class 5 per unit crown volume", "m-3"},
    {"branch5_diameter", "diameter of branch class 5", "cm"},
    {"branch5_length", "length of branch class 5", "m"},
    {"branch6_moisture", "gravimetric moisture of branch class 6", "g g-1"},
    {"branch6_dry_density", "dry-material density of branch class 6", "g cm-3"},
    {"branch6_density", "number of branches of class 6 per unit crown volume", "m-3"},
    {"branch6_diameter", "diameter of branch class 6", "cm"},
    {"branch6_length", "length of branch class 6", "m"},
    {"trunk_diameter_spread", "spread of the trunk diameters", "cm"},
    {"trunk_height_spread", "spread of the trunk heights", "m"},
    {"snow_thickness", "thickness of the snow layer", "m"},
    {"snow_permittivity_real", "real part of the relative permittivity of the snow", "1"},
}};

// The name of swept variable j (1..61).
inline const QuantityName& quantity_name(int j) { return quantity_names[static_cast<std::size_t>(j - 1)]; }

// The variable of a key, or 0 when no quantity has it.
inline int variable_of_key(std::string_view key) {
    // Counts in variable numbers, not array positions: "soil_temperature" is element 29 and gives
    // 30.
    for (int j = 1; j <= variable_count; ++j) {
        // The whole text must agree, including case: "leaf" does not find "leaf_moisture".
        if (key == quantity_name(j).key) return j;
    }
    // No variable has the number 0, so it can stand for an unknown key. Test for it before calling
    // quantity_name, where 0 - 1 would wrap to a huge index.
    return 0;
}

}  // namespace tarven
