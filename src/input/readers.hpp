#pragma once
// The readers of the input deck, each filling its records from one file.
#include <filesystem>

#include "common/console.hpp"
#include "input/quantity.hpp"
#include "records/records.hpp"

namespace tarven {

using std::filesystem::path;

// The lines of the deck's code fields (columns 18-19), read by the readers and named by the
// checks of the codes.
namespace code_line {
inline constexpr int trunk_orientation = 76;  // trunk_and_gross_canopy.input
inline constexpr int trunk_size = 83;         // trunk_and_gross_canopy.input
inline constexpr int surface_model = 78;      // ground.input
}  // namespace code_line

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
