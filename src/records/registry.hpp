#pragma once
#include <string>
// The parameter registry: the 61 swept variables, held in group records.
//
// Each group of the deck (sensor, environ, soil, ...) keeps, per element, its current
// value, start value, step, number of values, table switch and a table of up to 99
// values. In the names of the deck documentation, for the leaf group:
//   r_leaf = leaf.value, leaf_start = leaf.start, r_leaf_delta = leaf.delta,
//   i_leaf = leaf.count, l_leaf = leaf.tabled, r_leaf_vect = leaf.table.
// Every group is held in the element order of its current values; the sensor group's
// elements are 1 look angle, 2 frequency.
#include "common/farray.hpp"
#include "common/numbers.hpp"
#include "records/constituents.hpp"

namespace tarven {

inline constexpr int max_table_values = 99;

// The elements of the group records, by group.
namespace sensor_element {
inline constexpr int look_angle = 1, frequency = 2;  // degrees from vertical, GHz
}
namespace environ_element {
inline constexpr int soil_temperature = 1, water_temperature = 2, vegetation_temperature = 3;  // deg C
}
namespace soil_element {
inline constexpr int moisture = 1, sand = 2, clay = 3;  // volumetric; percent; percent
}
namespace surface_element {
inline constexpr int rms_height = 1, correlation_length = 2;  // cm
}
namespace water_element {
inline constexpr int salinity = 1;  // ppt
}
namespace snow_element {
inline constexpr int thickness = 1;  // m
}
namespace trunk_element {
inline constexpr int moisture = 1, dry_density = 2, diameter = 3;  // gravimetric; g/cm3; cm
}
namespace canopy_element {
inline constexpr int tree_density = 1, crown_height = 2, trunk_height = 3;  // per m2; m; m
}
namespace trunk_spread_element {
inline constexpr int diameter = 1, height = 2;  // read and swept only
}
// The groups of the crown constituents (leaf, ndl, br1 .. br6). `size`: a leaf's thickness (cm),
// a needle's length (cm), a branch's length (m).
namespace particle_element {
inline constexpr int moisture = 1, dry_density = 2, number_density = 3, diameter = 4, size = 5;
}

// Where the values of a group element were read, for messages about them: the file and line of
// its quantity line with the columns of the start and stop fields, and for a table element the
// line of the value table that holds its first value. An element never read has line 0.
struct ValueSource {
    std::string file;
    int line = 0;
    int start_first = 0, start_last = 0, stop_first = 0, stop_last = 0;
    int table_line = 0;
    // The most decimals its values are written with: the implied decimals of its fields or the
    // digits after a written decimal point, whichever is more.
    int decimals = 0;
    // A range's START, STOP and STEP fields as written, without their blanks, and the value of
    // STOP (for messages).
    std::string start_text, stop_text, step_text;
    float stop = 0.0f;
    bool operator==(const ValueSource&) const = default;
};

template <std::size_t N>
struct Group {
    FArray<float, N> value;                     // current values
    FArray<float, N> start;                     // first value (table entry 1 for a table element)
    FArray<float, N> delta;                     // step of a range
    FArray<int, N> count;                       // number of values
    FArray<bool, N> tabled;                     // values come from the parameter value table
    FArray2<float, max_table_values, N> table;  // the tabulated values, one column per element
    FArray<ValueSource, N> source;
    static constexpr std::size_t elements = N;
};

// Media of the permittivity tables, as columns of c_eps_vect.
namespace eps_column {
inline constexpr int trunk = row(Constituent::trunk).table_column, leaf = row(Constituent::leaf).table_column,
                     br1 = row(Constituent::br1).table_column, br2 = row(Constituent::br2).table_column,
                     br3 = row(Constituent::br3).table_column, br4 = row(Constituent::br4).table_column,
                     br5 = row(Constituent::br5).table_column, br6 = row(Constituent::br6).table_column,
                     needle = row(Constituent::needle).table_column, ground = 10, snow = 11;
}

struct Registry {
    Group<2> sensor;     // 1 look angle (deg from vertical), 2 frequency (GHz)
    Group<3> environ;    // 1 soil, 2 standing-water, 3 vegetation temperature (deg C)
    Group<3> soil;       // 1 volumetric moisture, 2 sand (%), 3 clay (%); 2 and 3 share one table switch
    Group<2> surface;    // 1 rms height (cm), 2 correlation length (cm)
    Group<1> water;      // 1 salinity (ppt)
    Group<1> snow;       // 1 snow thickness (m)
    Group<3> trunk;      // 1 gravimetric moisture, 2 dry density (g/cm3), 3 diameter (cm)
    Group<3> canopy;     // 1 trees per m2, 2 crown layer height (m), 3 trunk height (m)
    Group<2> trunk_sig;  // 1 spread of trunk diameter, 2 spread of trunk height (read and swept only)
    Group<5> leaf;  // 1 moisture, 2 dry density, 3 number density (m-3), 4 diameter (cm), 5 thickness (cm)
    Group<5> ndl;   // as leaf, 5 needle length (cm)
    Group<5> br1, br2, br3, br4, br5, br6;  // as leaf, 5 branch length (m)

    // Permittivity tables: rows as eps' - j eps'' (c_eps_vect) and conjugated (c_eps_vect_c),
    // one column per medium (eps_column); i_eps_num counts rows per c_dielectric element.
    FArray2<cfloat, max_table_values, 11> c_eps_vect;
    FArray2<cfloat, max_table_values, 11> c_eps_vect_c;
    FArray<int, 12> i_eps_num;
};

}  // namespace tarven
