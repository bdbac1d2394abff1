#pragma once
// Operations on the parameter registry: counting the values of a range, converting
// table switches, and moving a variable through its values.
#include "records/configuration.hpp"
#include "records/dielectric.hpp"
#include "records/registry.hpp"
#include "records/sweep.hpp"

#include <array>
#include <string>

#include "common/stop.hpp"

namespace tarven {

// Number of values of the range start, start + step, ... up to stop. The last value may lie
// up to 0.9 step beyond stop, never more than 0.1 step short of it. Step 0 with stop equal
// to start gives one value; with stop different from start it is error 20.
int loop(float start, float stop, float step);

// Converts a table-switch field: 0 false, 1 true, anything else error 15.
bool set_flag(int code);

// A medium whose permittivity can come from a permittivity table, and the variables it
// replaces. Indexed by medium number m: 1 trunk, 2..7 branch classes 1..6, 8 leaves,
// 9 needles, 10 ground, 11 snow.
struct PermittivityMedium {
    const char* table_file;    // its permittivity table
    int column;                // column of c_eps_vect
    int element;               // c_dielectric element (the conjugate is element + 12)
    int variable;              // the variable that walks through the table rows
    int dry_density_variable;  // not swept while the table is in use (0: none)
};

inline constexpr int snow_medium = 11;
inline constexpr int ground_medium = 10;

inline constexpr std::array<PermittivityMedium, 11> permittivity_media{{
    {"dielectric_trunk_table.input", eps_column::trunk, medium::trunk, 9, 11},
    {"dielectric_branch1_table.input", eps_column::br1, medium::br1, 25, 26},
    {"dielectric_branch2_table.input", eps_column::br2, medium::br2, 33, 34},
    {"dielectric_branch3_table.input", eps_column::br3, medium::br3, 38, 39},
    {"dielectric_branch4_table.input", eps_column::br4, medium::br4, 43, 44},
    {"dielectric_branch5_table.input", eps_column::br5, medium::br5, 48, 49},
    {"dielectric_branch6_table.input", eps_column::br6, medium::br6, 53, 54},
    {"dielectric_leaf_table.input", eps_column::leaf, medium::leaf, 15, 16},
    {"dielectric_needle_table.input", eps_column::needle, medium::needle, 20, 21},
    {"dielectric_ground_table.input", eps_column::ground, medium::soil, 3, 0},
    {"dielectric_snow_table.input", eps_column::snow, medium::snow, 61, 0},
}};

// Line of a permittivity table that holds its row `row` (1-based).
inline constexpr int eps_table_line(int row) { return 10 + row; }

inline const PermittivityMedium& permittivity_medium(int m) {
    return permittivity_media[static_cast<std::size_t>(m - 1)];
}

// The permittivity table that variable j walks through, or nullptr when j takes its
// values from its group record. The snow permittivity (61) always uses its table.
const PermittivityMedium* table_permittivity(int j, const FArray<bool, 50>& l_configure);

// Calls f(group, element) with the group record and element holding variable j (1..60).
template <class R, class F>
decltype(auto) with_variable(R& reg, int j, F&& f) {
    if (j >= 15 && j <= 19) return f(reg.leaf, j - 14);
    if (j >= 20 && j <= 24) return f(reg.ndl, j - 19);
    if (j >= 25 && j <= 29) return f(reg.br1, j - 24);
    if (j >= 33 && j <= 37) return f(reg.br2, j - 32);
    if (j >= 38 && j <= 42) return f(reg.br3, j - 37);
    if (j >= 43 && j <= 47) return f(reg.br4, j - 42);
    if (j >= 48 && j <= 52) return f(reg.br5, j - 47);
    if (j >= 53 && j <= 57) return f(reg.br6, j - 52);
    switch (j) {
        case 1: return f(reg.sensor, 1);
        case 2: return f(reg.sensor, 2);
        case 3: return f(reg.soil, 1);
        case 4: return f(reg.surface, 1);
        case 5: return f(reg.surface, 2);
        case 6: return f(reg.soil, 2);
        case 7: return f(reg.soil, 3);
        case 8: return f(reg.water, 1);
        case 9: return f(reg.trunk, 1);
        case 10: return f(reg.canopy, 1);
        case 11: return f(reg.trunk, 2);
        case 12: return f(reg.canopy, 2);
        case 13: return f(reg.trunk, 3);
        case 14: return f(reg.canopy, 3);
        case 30: return f(reg.environ, 1);
        case 31: return f(reg.environ, 3);
        case 32: return f(reg.environ, 2);
        case 58: return f(reg.trunk_sig, 1);
        case 59: return f(reg.trunk_sig, 2);
        case 60: return f(reg.snow, 1);
        default: stop_with_internal_error("variable " + std::to_string(j) + " has no group record");
    }
}

inline float current_value(const Registry& reg, int j) {
    return with_variable(reg, j, [](const auto& g, int e) { return g.value(e); });
}

// Fills i_count (j, 1) with the number of values of every variable.
void set_loop_counter(const Registry& reg, const FArray<bool, 50>& l_configure,
                      FArray2<int, variable_count, 2>& i_count);

// Moves variable j to its value number `index`; j outside 1..61 is error 30.
void step(int j, int index, const FArray<bool, 50>& l_configure, Registry& reg,
          FArray<cfloat, 24>& c_dielectric);

// Moves variable j back to its first value; j outside 1..61 is error 35.
void reset(int j, const FArray<bool, 50>& l_configure, Registry& reg,
           FArray<cfloat, 24>& c_dielectric);

}  // namespace tarven
