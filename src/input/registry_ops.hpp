#pragma once
// Operations on the parameter registry: counting the values of a range, converting
// table switches, and moving a variable through its values.
#include "records/configuration.hpp"
#include "records/dielectric.hpp"
#include "records/permittivity_tables.hpp"
#include "records/registry.hpp"
#include "records/sweep.hpp"
#include "records/variables.hpp"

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

// The permittivity table that variable j walks through, or nullptr when j takes its
// values from its group record. The snow permittivity (61) always uses its table.
const PermittivityMedium* table_permittivity(int j, const FArray<bool, 50>& l_configure);

// Whether a selected permittivity table replaces variable j: j walks its rows, or its selection
// leaves j at its first value (a dry density; the soil texture, salinity and temperatures under
// a ground table).
bool replaced_by_permittivity_table(int j, const FArray<bool, 50>& l_configure);

// Calls f(group, element) with the group record and element holding variable j (1..60).
template <class R, class F>
decltype(auto) with_variable(R& reg, int j, F&& f) {
    const int e = j >= 1 && j <= variable_count ? swept_variable(j).element : 0;
    switch (j >= 1 && j <= variable_count ? swept_variable(j).group : VariableGroup::none) {
        case VariableGroup::sensor: return f(reg.sensor, e);
        case VariableGroup::environ: return f(reg.environ, e);
        case VariableGroup::soil: return f(reg.soil, e);
        case VariableGroup::surface: return f(reg.surface, e);
        case VariableGroup::water: return f(reg.water, e);
        case VariableGroup::snow: return f(reg.snow, e);
        case VariableGroup::trunk: return f(reg.trunk, e);
        case VariableGroup::canopy: return f(reg.canopy, e);
        case VariableGroup::trunk_sig: return f(reg.trunk_sig, e);
        case VariableGroup::leaf: return f(reg.leaf, e);
        case VariableGroup::ndl: return f(reg.ndl, e);
        case VariableGroup::br1: return f(reg.br1, e);
        case VariableGroup::br2: return f(reg.br2, e);
        case VariableGroup::br3: return f(reg.br3, e);
        case VariableGroup::br4: return f(reg.br4, e);
        case VariableGroup::br5: return f(reg.br5, e);
        case VariableGroup::br6: return f(reg.br6, e);
        case VariableGroup::none: break;
    }
    stop_with_internal_error("variable " + std::to_string(j) + " has no group record");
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
void reset(int j, const FArray<bool, 50>& l_configure, Registry& reg, FArray<cfloat, 24>& c_dielectric);

}  // namespace tarven
