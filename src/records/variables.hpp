#pragma once
// The 61 swept variables of a deck: for each, its name, the group record and element that hold
// its current value, the crown constituent it belongs to, what a change of it recomputes, the
// permittivity table it walks through (when that table is selected) or whose selection stops
// it from being swept, and the label of the output records that run over it. The registry
// operations, the recompute switches and the record labels are all built from this table.
#include <array>
#include <string_view>

#include "records/configuration.hpp"
#include "records/registry.hpp"

namespace tarven {

// The group record that holds a variable (none: the snow permittivity, which only walks its table).
enum class VariableGroup {
    sensor,
    environ,
    soil,
    surface,
    water,
    snow,
    trunk,
    canopy,
    trunk_sig,
    leaf,
    ndl,
    br1,
    br2,
    br3,
    br4,
    br5,
    br6,
    none
};

// Permittivity tables by number: the constituent numbers (1 trunk, 2..7 branch classes, 8 leaves,
// 9 needles), then 10 ground and 11 snow.
namespace eps_table {
inline constexpr int trunk = constituent::trunk, br1 = constituent::br1, br2 = constituent::br2,
                     br3 = constituent::br3, br4 = constituent::br4, br5 = constituent::br5,
                     br6 = constituent::br6, leaf = constituent::leaf, needle = constituent::needle,
                     ground = 10, snow = 11;
}

namespace swept {

// What a change of a variable recomputes, as bits.
inline constexpr unsigned water_permittivity = 1u << 0;
inline constexpr unsigned soil_permittivity = 1u << 1;
inline constexpr unsigned trunk_permittivity = 1u << 2;
inline constexpr unsigned crown_permittivities = 1u << 3;  // of every crown constituent
inline constexpr unsigned own_permittivity = 1u << 4;      // of the crown constituent it belongs to
inline constexpr unsigned ground = 1u << 5;                // the ground stage
inline constexpr unsigned trunk_scattering = 1u << 6;
inline constexpr unsigned trunk_weights = 1u << 7;      // the trunk layer re-weights its trunks
inline constexpr unsigned crown_scatterings = 1u << 8;  // of every crown constituent
inline constexpr unsigned own_scattering = 1u << 9;     // of the crown constituent it belongs to
inline constexpr unsigned crown_weights = 1u << 10;     // the crown layer re-weights its constituents

inline constexpr int none = 0;

// The label of the records of a family that runs over the variable: a 9-character heading and
// units line, the decimals of its F6.d value (0: E11.4), and the heading used instead when the
// value is the real part of a permittivity from a table. No heading: it never labels a family.
struct Label {
    std::string_view heading, units;
    int decimals = 0;
    std::string_view table_heading = {};
};

inline constexpr std::string_view no_units = "         ";

// The values physics allows a variable.
enum class Allowed {
    any,
    positive,      // above 0
    non_negative,  // 0 or above
    fraction,      // 0 to 1
    look_angle,    // 0 to 90 degrees, 90 excluded
    temperature,   // above absolute zero, -273.15 degrees C
};

// When the run uses a variable, so that its values are checked: a quantity of a part of the
// stand that is absent is not. A crown constituent's quantities are read only when it is present.
enum class CheckedWhen {
    always,
    soil,           // over a soil surface
    water,          // over standing water
    snow,           // under a snow layer
    rough_surface,  // with a rough-surface backscatter model
    trunks,         // with trunks
    crown,          // with any crown constituent
    vegetation,     // with trunks or a crown
};

struct Variable {
    int number;
    const char* name;
    const char* unit;  // of its values in the deck ("" for a permittivity)
    VariableGroup group;
    int element;      // of the group record
    int constituent;  // the crown constituent (constituent number) it belongs to, or none
    int walks_table;  // the permittivity table whose rows it walks when that table is selected
    int frozen_by;    // the permittivity table whose selection leaves it at its first value
    unsigned recomputes;
    Label label;
    Allowed allowed = Allowed::any;
    CheckedWhen checked_when = CheckedWhen::always;
};

// One entry per variable: number, name, unit, group and element, constituent, the tables it
// walks or is frozen by, what it recomputes, its label, its allowed values and when they are checked.
// clang-format off
inline constexpr std::array<Variable, 61> variables{{
    {1, "look angle", "degrees", VariableGroup::sensor, sensor_element::look_angle, none, none, none,
     ground | trunk_scattering | crown_scatterings,
     {"  Theta  ", "  (deg)  ", 3}, Allowed::look_angle},
    {2, "frequency", "GHz", VariableGroup::sensor, sensor_element::frequency, none, none, none,
     water_permittivity | soil_permittivity | trunk_permittivity | crown_permittivities | ground |
         trunk_scattering | crown_scatterings,
     {"Frequency", "  (GHz)  ", 3}, Allowed::positive},
    {3, "soil moisture", "cm3/cm3", VariableGroup::soil, soil_element::moisture,
     none, eps_table::ground, none,
     soil_permittivity | ground,
     {" Soil Mv ", no_units, 3, "  Soil   "}, Allowed::fraction, CheckedWhen::soil},
    {4, "rms height", "cm", VariableGroup::surface, surface_element::rms_height, none, none, none,
     ground,
     {"RMS Hght ", "  (cm)   ", 3}, Allowed::non_negative, CheckedWhen::rough_surface},
    {5, "corr. length", "cm", VariableGroup::surface, surface_element::correlation_length, none, none, none,
     ground,
     {"Corr Lng ", "  (cm)   ", 2}, Allowed::non_negative, CheckedWhen::rough_surface},
    {6, "sand", "percent", VariableGroup::soil, soil_element::sand, none, none, eps_table::ground,
     soil_permittivity | ground,
     {"Sand Frac", no_units, 2}},
    {7, "clay", "percent", VariableGroup::soil, soil_element::clay, none, none, eps_table::ground,
     soil_permittivity | ground,
     {"Clay Frac", no_units, 2}},
    {8, "salinity", "ppt", VariableGroup::water, water_element::salinity, none, none, eps_table::ground,
     water_permittivity | ground,
     {"  Slt    ", "  (ppt)  ", 3}, Allowed::non_negative, CheckedWhen::water},
    {9, "trunk moisture", "g/g", VariableGroup::trunk, trunk_element::moisture, none, eps_table::trunk, none,
     trunk_permittivity | trunk_scattering,
     {"Trunk Mg ", no_units, 3, "  Trunk  "}, Allowed::fraction, CheckedWhen::trunks},
    {10, "tree density", "trees/m2", VariableGroup::canopy, canopy_element::tree_density, none, none, none,
     trunk_weights,
     {" Density ", "trees/m*m", 4}, Allowed::non_negative},
    {11, "trunk dry dens.", "g/cm3", VariableGroup::trunk, trunk_element::dry_density,
     none, none, eps_table::trunk,
     trunk_permittivity | trunk_scattering,
     {"Trunk Rho", no_units, 4}, Allowed::non_negative, CheckedWhen::trunks},
    {12, "crown height", "m", VariableGroup::canopy, canopy_element::crown_height, none, none, none,
     crown_weights,
     {"Crown Hgt", " (meters)", 3}, Allowed::non_negative, CheckedWhen::crown},
    {13, "trunk diameter", "cm", VariableGroup::trunk, trunk_element::diameter, none, none, none,
     trunk_scattering,
     {"Trnk Diam", "   (cm)  ", 3}, Allowed::non_negative, CheckedWhen::trunks},
    {14, "trunk height", "m", VariableGroup::canopy, canopy_element::trunk_height, none, none, none,
     trunk_scattering,
     {"Trunk Hgt", " (meters)", 3}, Allowed::positive, CheckedWhen::trunks},
    {15, "leaf moisture", "g/g", VariableGroup::leaf, particle_element::moisture,
     constituent::leaf, eps_table::leaf, none,
     own_permittivity | own_scattering,
     {" Leaf Mg ", no_units, 3, "   Leaf  "}, Allowed::fraction},
    {16, "leaf dry density", "g/cm3", VariableGroup::leaf, particle_element::dry_density,
     constituent::leaf, none, eps_table::leaf,
     own_permittivity | own_scattering,
     {" Leaf Rho", no_units, 4}, Allowed::non_negative},
    {17, "leaf number dens", "per m3", VariableGroup::leaf, particle_element::number_density,
     constituent::leaf, none, none,
     crown_weights,
     {"Leaf Dens", "leaf/m**3", 1}, Allowed::non_negative},
    {18, "leaf diameter", "cm", VariableGroup::leaf, particle_element::diameter,
     constituent::leaf, none, none,
     own_scattering,
     {"Leaf Diam", "  (cm)   ", 3}, Allowed::non_negative},
    {19, "leaf thickness", "cm", VariableGroup::leaf, particle_element::size, constituent::leaf, none, none,
     own_scattering,
     {"Leaf Thck", "  (cm)   ", 4}, Allowed::non_negative},
    {20, "ndl moisture", "g/g", VariableGroup::ndl, particle_element::moisture,
     constituent::needle, eps_table::needle, none,
     own_permittivity | own_scattering,
     {"Needle Mg", no_units, 3, " Needle  "}, Allowed::fraction},
    {21, "ndl dry density", "g/cm3", VariableGroup::ndl, particle_element::dry_density,
     constituent::needle, none, eps_table::needle,
     own_permittivity | own_scattering,
     {" Ndle Rho", no_units, 4}, Allowed::non_negative},
    {22, "ndl number dens.", "per m3", VariableGroup::ndl, particle_element::number_density,
     constituent::needle, none, none,
     crown_weights,
     {"Ndle Dens", "ndle/m**3", 0}, Allowed::non_negative},
    {23, "ndl diameter", "cm", VariableGroup::ndl, particle_element::diameter,
     constituent::needle, none, none,
     own_scattering,
     {"Ndle Diam", "  (cm)   ", 3}, Allowed::non_negative},
    {24, "ndl length", "cm", VariableGroup::ndl, particle_element::size, constituent::needle, none, none,
     own_scattering,
     {"Ndle Lng ", "  (cm)   ", 3}, Allowed::non_negative},
    {25, "br1 moisture", "g/g", VariableGroup::br1, particle_element::moisture,
     constituent::br1, eps_table::br1, none,
     own_permittivity | own_scattering,
     {"Branch Mg", no_units, 3, " Branch  "}, Allowed::fraction},
    {26, "br1 dry density", "g/cm3", VariableGroup::br1, particle_element::dry_density,
     constituent::br1, none, eps_table::br1,
     own_permittivity | own_scattering,
     {"Brnch Rho", no_units, 4}, Allowed::non_negative},
    {27, "br1 number dens.", "per m3", VariableGroup::br1, particle_element::number_density,
     constituent::br1, none, none,
     crown_weights,
     {"Brnch Den", " brn/m**3", 2}, Allowed::non_negative},
    {28, "br1 diameter", "cm", VariableGroup::br1, particle_element::diameter, constituent::br1, none, none,
     own_scattering,
     {"Brnch Dia", "  (cm)   ", 3}, Allowed::non_negative},
    {29, "br1 length", "m", VariableGroup::br1, particle_element::size, constituent::br1, none, none,
     own_scattering,
     {"Brnch Lng", " (meter) ", 3}, Allowed::non_negative},
    {30, "soil temp.", "degrees C", VariableGroup::environ, environ_element::soil_temperature,
     none, none, eps_table::ground,
     soil_permittivity | ground,
     {"Soil Temp", "  Deg C. ", 2}},
    {31, "vegetation temp.", "degrees C", VariableGroup::environ, environ_element::vegetation_temperature,
     none, none, none,
     trunk_permittivity | crown_permittivities | trunk_scattering | crown_scatterings,
     {"Veg. Temp", "  Deg C. ", 2}, Allowed::temperature, CheckedWhen::vegetation},
    {32, "water temp.", "degrees C", VariableGroup::environ, environ_element::water_temperature,
     none, none, eps_table::ground,
     water_permittivity | ground,
     {"Water Tmp", "  Deg C. ", 2}, Allowed::temperature, CheckedWhen::water},
    {33, "br2 moisture", "g/g", VariableGroup::br2, particle_element::moisture,
     constituent::br2, eps_table::br2, none,
     own_permittivity | own_scattering,
     {"Brnch2 Mg", no_units, 3, " Brnch2  "}, Allowed::fraction},
    {34, "br2 dry density", "g/cm3", VariableGroup::br2, particle_element::dry_density,
     constituent::br2, none, eps_table::br2,
     own_permittivity | own_scattering,
     {"Brch2 Rho", no_units, 4}, Allowed::non_negative},
    {35, "br2 number dens.", "per m3", VariableGroup::br2, particle_element::number_density,
     constituent::br2, none, none,
     crown_weights,
     {"Brch2 Den", " brn/m**3", 2}, Allowed::non_negative},
    {36, "br2 diameter", "cm", VariableGroup::br2, particle_element::diameter, constituent::br2, none, none,
     own_scattering,
     {"Brch2 Dia", "  (cm)   ", 3}, Allowed::non_negative},
    {37, "br2 length", "m", VariableGroup::br2, particle_element::size, constituent::br2, none, none,
     own_scattering,
     {"Brch2 Lng", " (meter) ", 3}, Allowed::non_negative},
    {38, "br3 moisture", "g/g", VariableGroup::br3, particle_element::moisture,
     constituent::br3, eps_table::br3, none,
     own_permittivity | own_scattering,
     {"Brnch3 Mg", no_units, 3, " Brnch3  "}, Allowed::fraction},
    {39, "br3 dry density", "g/cm3", VariableGroup::br3, particle_element::dry_density,
     constituent::br3, none, eps_table::br3,
     own_permittivity | own_scattering,
     {"Brch3 Rho", no_units, 4}, Allowed::non_negative},
    {40, "br3 number dens.", "per m3", VariableGroup::br3, particle_element::number_density,
     constituent::br3, none, none,
     crown_weights,
     {"Brch3 Den", " brn/m**3", 2}, Allowed::non_negative},
    {41, "br3 diameter", "cm", VariableGroup::br3, particle_element::diameter, constituent::br3, none, none,
     own_scattering,
     {"Brch3 Dia", "  (cm)   ", 3}, Allowed::non_negative},
    {42, "br3 length", "m", VariableGroup::br3, particle_element::size, constituent::br3, none, none,
     own_scattering,
     {"Brch3 Lng", " (meter) ", 3}, Allowed::non_negative},
    {43, "br4 moisture", "g/g", VariableGroup::br4, particle_element::moisture,
     constituent::br4, eps_table::br4, none,
     own_permittivity | own_scattering,
     {"Brnch4 Mg", no_units, 3, " Brnch4  "}, Allowed::fraction},
    {44, "br4 dry density", "g/cm3", VariableGroup::br4, particle_element::dry_density,
     constituent::br4, none, eps_table::br4,
     own_permittivity | own_scattering,
     {"Brch4 Rho", no_units, 4}, Allowed::non_negative},
    {45, "br4 number dens.", "per m3", VariableGroup::br4, particle_element::number_density,
     constituent::br4, none, none,
     crown_weights,
     {"Brch4 Den", " brn/m**3", 2}, Allowed::non_negative},
    {46, "br4 diameter", "cm", VariableGroup::br4, particle_element::diameter, constituent::br4, none, none,
     own_scattering,
     {"Brch4 Dia", "  (cm)   ", 3}, Allowed::non_negative},
    {47, "br4 length", "m", VariableGroup::br4, particle_element::size, constituent::br4, none, none,
     own_scattering,
     {"Brch4 Lng", " (meter) ", 3}, Allowed::non_negative},
    {48, "br5 moisture", "g/g", VariableGroup::br5, particle_element::moisture,
     constituent::br5, eps_table::br5, none,
     own_permittivity | own_scattering,
     {"Brnch5 Mg", no_units, 3, " Brnch5  "}, Allowed::fraction},
    {49, "br5 dry density", "g/cm3", VariableGroup::br5, particle_element::dry_density,
     constituent::br5, none, eps_table::br5,
     own_permittivity | own_scattering,
     {"Brch5 Rho", no_units, 4}, Allowed::non_negative},
    {50, "br5 number dens.", "per m3", VariableGroup::br5, particle_element::number_density,
     constituent::br5, none, none,
     crown_weights,
     {"Brch5 Den", " brn/m**3", 2}, Allowed::non_negative},
    {51, "br5 diameter", "cm", VariableGroup::br5, particle_element::diameter, constituent::br5, none, none,
     own_scattering,
     {"Brch5 Dia", "  (cm)   ", 3}, Allowed::non_negative},
    {52, "br5 length", "m", VariableGroup::br5, particle_element::size, constituent::br5, none, none,
     own_scattering,
     {"Brch5 Lng", " (meter) ", 3}, Allowed::non_negative},
    {53, "br6 moisture", "g/g", VariableGroup::br6, particle_element::moisture,
     constituent::br6, eps_table::br6, none,
     own_permittivity | own_scattering,
     {"Brnch6 Mg", no_units, 3, " Brnch6  "}, Allowed::fraction},
    {54, "br6 dry density", "g/cm3", VariableGroup::br6, particle_element::dry_density,
     constituent::br6, none, eps_table::br6,
     own_permittivity | own_scattering,
     {"Brch6 Rho", no_units, 4}, Allowed::non_negative},
    {55, "br6 number dens.", "per m3", VariableGroup::br6, particle_element::number_density,
     constituent::br6, none, none,
     crown_weights,
     {"Brch6 Den", " brn/m**3", 2}, Allowed::non_negative},
    {56, "br6 diameter", "cm", VariableGroup::br6, particle_element::diameter, constituent::br6, none, none,
     own_scattering,
     {"Brch6 Dia", "  (cm)   ", 3}, Allowed::non_negative},
    {57, "br6 length", "m", VariableGroup::br6, particle_element::size, constituent::br6, none, none,
     own_scattering,
     {"Brch6 Lng", " (meter) ", 3}, Allowed::non_negative},
    {58, "trunk diam. sprd", "cm", VariableGroup::trunk_sig, trunk_spread_element::diameter, none, none, none,
     trunk_scattering,
     {}, Allowed::non_negative, CheckedWhen::trunks},
    {59, "trunk hght. sprd", "m", VariableGroup::trunk_sig, trunk_spread_element::height, none, none, none,
     trunk_scattering,
     {}, Allowed::non_negative, CheckedWhen::trunks},
    {60, "snow thickness", "m", VariableGroup::snow, snow_element::thickness, none, none, none,
     ground,
     {"Snow Dpth", " (meter) ", 3}, Allowed::non_negative, CheckedWhen::snow},
    {61, "snow permitt.", "", VariableGroup::none, 0, none, eps_table::snow, none,
     ground,
     {}},
}};
// clang-format on

}  // namespace swept

using SweptVariable = swept::Variable;

constexpr bool numbered_in_order() {
    for (std::size_t n = 0; n < swept::variables.size(); ++n) {
        if (swept::variables[n].number != static_cast<int>(n) + 1) return false;
    }
    return true;
}
static_assert(numbered_in_order(), "the table lists variables 1..61 in order");

// Variable j, 1..61.
inline const SweptVariable& swept_variable(int j) {
    return swept::variables[static_cast<std::size_t>(j - 1)];
}

// The stand's variables that number densities per tree depend on.
inline constexpr int tree_density_variable = 10, crown_height_variable = 12;
static_assert(swept::variables[tree_density_variable - 1].element == canopy_element::tree_density &&
              swept::variables[crown_height_variable - 1].element == canopy_element::crown_height);

// The variable that walks the rows of permittivity table m.
constexpr int table_variable(int m) {
    for (const SweptVariable& v : swept::variables) {
        if (v.walks_table == m) return v.number;
    }
    return 0;
}

}  // namespace tarven
