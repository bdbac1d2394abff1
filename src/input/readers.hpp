#pragma once
// The readers of the input deck, each filling its records from one file.
#include <filesystem>

#include "common/console.hpp"
#include "input/quantity.hpp"
#include "records/crown_constituents.hpp"
#include "records/records.hpp"

namespace tarven {

using std::filesystem::path;

// The lines of the deck's code fields (columns 18-19), read by the readers and named by the
// checks of the codes.
namespace code_line {
inline constexpr int first_column = 18, last_column = 19;  // of every code field
inline constexpr int trunk_orientation = 76;               // trunk_and_gross_canopy.input
inline constexpr int trunk_size = 83;                      // trunk_and_gross_canopy.input
inline constexpr int surface_model = 78;                   // ground.input
}  // namespace code_line

// The line of ground.input that says what the ground is, and its one-column fields.
namespace ground_kind {
inline constexpr int line = 14;
inline constexpr int surface_type_column = 25;  // 1 soil, 2 standing water, 3 ice
inline constexpr int snow_switch_column = 48;   // 1: a snow layer
}  // namespace ground_kind

// configuration.input: l_files and l_configure.
inline constexpr const char* configuration_file = "configuration.input";
void read_configure(DeckDirectory& deck, Configuration& config);
// The field of the ground permittivity form code (3: the soil mixing model).
struct CodeColumn {
    int line, column;
};
inline constexpr CodeColumn ground_form_field{49, 38};
// The three-way codes: 0 both false, 1 other_switch, 2 table_switch; else error 10.
void set_two_flags(int code, bool& table_switch, bool& other_switch);

// sensor.input, environment.input and ground.input.
void read_sensor(DeckDirectory& deck, ValueTable& values, Registry& reg);
void read_environment(DeckDirectory& deck, ValueTable& values, Registry& reg);
void read_ground(DeckDirectory& deck, ValueTable& values, Registry& reg, Configuration& config);
// soil_bulk_density.input, the bulk density of the soil mixing model: its value on line 10,
// columns 18-23 (g/cm3, 2 implied decimals), or the default when the deck has no such file.
inline constexpr const char* soil_bulk_density_file = "soil_bulk_density.input";
inline constexpr int soil_bulk_density_line = 10;
inline constexpr RealField soil_bulk_density_field{18, 23, 2};
void read_soil_bulk_density(DeckDirectory& deck, Configuration& config);

// A crown constituent's optional size-distribution file (CrownConstituent::sizes_file), its
// fields at fixed lines and columns; comment lines are free but their number is fixed.
namespace crown_sizes_layout {
inline constexpr int form_line = 9;                    // form code: 1 a histogram, 2 a log-normal
inline constexpr int spread_line = 14;                 // log-normal: the standard deviation of ln(diameter)
inline constexpr int count_line = 19;                  // histogram: the number of classes, 1..15
inline constexpr int first_class_line = 23;            // histogram: one line per class from here
inline constexpr int code_first = 18, code_last = 19;  // the form code and the class count
inline constexpr RealField spread{18, 23, 3};
inline constexpr RealField diameter{9, 16, 3};  // cm
inline constexpr RealField size{19, 26, 4};     // the constituent's element 5 in its unit
inline constexpr RealField weight{29, 38, 0};   // relative number of the class
// A geometric standard deviation of at most e: the outermost of the 8 classes lie a factor 63
// from the median, far beyond any crown, and the cylinder series grows with the diameter.
inline constexpr float max_spread = 1.0f;
}  // namespace crown_sizes_layout

// The size distribution of crown constituent `c` from its sizes file, or none (the deck's single
// size) when the deck has no such file. A bad form code, class count, diameter, size, weight or
// spread stops the run naming the file, the line and the columns.
void read_crown_sizes(const CrownConstituent& c, DeckDirectory& deck, Configuration& config);

// trunk_and_gross_canopy.input, leaf.input, needle.input and the six branch files
// (class 1..6).
void read_trunk(DeckDirectory& deck, ValueTable& values, Registry& reg, Configuration& config);
void read_leaf(DeckDirectory& deck, ValueTable& values, Registry& reg, Configuration& config);
void read_needle(DeckDirectory& deck, ValueTable& values, Registry& reg, Configuration& config);
void read_branch(int branch_class, DeckDirectory& deck, ValueTable& values, Registry& reg,
                 Configuration& config);

// The permittivity table of medium m (1..11, error 120 otherwise).
void read_eps_table(int m, DeckDirectory& deck, Registry& reg, FArray<cfloat, 24>& c_dielectric);
// The trunk diameter histogram of constituent k (must be 1, error 125 otherwise).
void read_histogram(int k, DeckDirectory& deck, TrunkHistogram& trunk_hist);
// parameter_nesting.input into i_nest.
void read_nesting(DeckDirectory& deck, FArray2<int, variable_count, 2>& i_nest);

// Reads the whole deck, in the order that the value-table blocks follow; `deck` keeps what
// was read.
void read_input(DeckDirectory& deck, Records& records);
void read_input(const path& dir, Records& records);

}  // namespace tarven
