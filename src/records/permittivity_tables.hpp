#pragma once
// The permittivity tables: for each medium whose permittivity can come from a table, its file,
// its column of c_eps_vect and its c_dielectric element, and the line of a table's row.
#include <array>

#include "records/dielectric.hpp"
#include "records/registry.hpp"
#include "records/variables.hpp"

namespace tarven {

// A medium whose permittivity can come from a permittivity table, and the variables it
// replaces. Indexed by medium number m: 1 trunk, 2..7 branch classes 1..6, 8 leaves,
// 9 needles, 10 ground, 11 snow.
struct PermittivityMedium {
    const char* table_file;  // its permittivity table
    int column;              // column of c_eps_vect
    int element;             // c_dielectric element (the conjugate is element + 12)
};

inline constexpr int snow_medium = eps_table::snow;
inline constexpr int ground_medium = eps_table::ground;

inline constexpr std::array<PermittivityMedium, 11> permittivity_media{{
    {"dielectric_trunk_table.input", eps_column::trunk, medium::trunk},
    {"dielectric_branch1_table.input", eps_column::br1, medium::br1},
    {"dielectric_branch2_table.input", eps_column::br2, medium::br2},
    {"dielectric_branch3_table.input", eps_column::br3, medium::br3},
    {"dielectric_branch4_table.input", eps_column::br4, medium::br4},
    {"dielectric_branch5_table.input", eps_column::br5, medium::br5},
    {"dielectric_branch6_table.input", eps_column::br6, medium::br6},
    {"dielectric_leaf_table.input", eps_column::leaf, medium::leaf},
    {"dielectric_needle_table.input", eps_column::needle, medium::needle},
    {"dielectric_ground_table.input", eps_column::ground, medium::soil},
    {"dielectric_snow_table.input", eps_column::snow, medium::snow},
}};

// Line of a permittivity table that holds its row `row` (1-based).
inline constexpr int eps_table_line(int row) { return 10 + row; }

inline const PermittivityMedium& permittivity_medium(int m) {
    return permittivity_media[static_cast<std::size_t>(m - 1)];
}

// Puts a table row's permittivity where the stand reads it: the medium's element and, for the
// ground table, which stands for a standing-water surface as well, the water's too.
inline void set_table_permittivity(FArray<cfloat, 24>& c_dielectric, const PermittivityMedium& m,
                                   cfloat eps) {
    set_permittivity(c_dielectric, m.element, eps);
    if (m.element == medium::soil) set_permittivity(c_dielectric, medium::water, eps);
}

}  // namespace tarven
