#include "input/registry_ops.hpp"

#include <cmath>
#include <sstream>

#include "common/stop.hpp"

namespace tarven {

int loop(float start, float stop, float step) {
    const long double a = start, b = stop, d = step;
    if (d == 0.0L) {
        if (b != a) stop_with_error(20);
        return 1;
    }
    const long double quotient = std::trunc((b - a) / d);
    if (std::fabs(quotient) > 1.0e9L) {
        std::ostringstream text;
        text << "a range from " << start << " to " << stop << " by " << step
             << " has more values than a run can sweep";
        stop_with_diagnostic(text.str());
    }
    int n = static_cast<int>(quotient) + 1;
    const long double last = a + static_cast<long double>(n - 1) * d;
    // A descending range (negative step) follows the mirror image of the ascending rule.
    const long double limit = b - 0.1L * d;
    if (d > 0.0L ? limit > last : limit < last) ++n;
    return n;
}

bool set_flag(int code) {
    if (code == 0) return false;
    if (code == 1) return true;
    stop_with_error(15);
}

const PermittivityMedium* table_permittivity(int j, const FArray<bool, 50>& l_configure) {
    if (j < 1 || j > variable_count) return nullptr;
    const int m = swept_variable(j).walks_table;
    if (m == swept::none) return nullptr;
    if (m == snow_medium || l_configure(configure::permittivity_table(m))) return &permittivity_medium(m);
    return nullptr;
}

bool replaced_by_permittivity_table(int j, const FArray<bool, 50>& l_configure) {
    if (j < 1 || j > variable_count) return false;
    const SweptVariable& v = swept_variable(j);
    for (const int m : {v.walks_table, v.frozen_by}) {
        if (m >= 1 && m <= ground_medium && l_configure(configure::permittivity_table(m))) return true;
    }
    return false;
}

void set_loop_counter(const Registry& reg, const FArray<bool, 50>& l_configure,
                      FArray2<int, variable_count, 2>& i_count) {
    for (int j = 1; j < variable_count; ++j) {
        i_count(j, 1) = with_variable(reg, j, [](const auto& g, int e) { return g.count(e); });
    }
    // The snow permittivity always walks its table (0 rows without a snow table).
    i_count(61, 1) = reg.i_eps_num(medium::snow);

    for (int m = 1; m <= ground_medium; ++m) {
        if (l_configure(configure::permittivity_table(m))) {
            i_count(table_variable(m), 1) = reg.i_eps_num(permittivity_medium(m).element);
        }
    }
    // A selected table leaves the quantities it replaces at their first value: the dry density
    // of its medium and, for the ground, the soil texture, salinity and the soil and water
    // temperatures.
    for (const SweptVariable& v : swept::variables) {
        if (v.frozen_by != swept::none && l_configure(configure::permittivity_table(v.frozen_by))) {
            i_count(v.number, 1) = 1;
        }
    }
}

void step(int j, int index, const FArray<bool, 50>& l_configure, Registry& reg,
          FArray<cfloat, 24>& c_dielectric) {
    if (j < 1 || j > variable_count) stop_with_error(30);
    if (const PermittivityMedium* medium = table_permittivity(j, l_configure)) {
        set_table_permittivity(c_dielectric, *medium, reg.c_eps_vect(index, medium->column));
        return;
    }
    with_variable(reg, j, [index](auto& g, int e) {
        if (g.tabled(e)) {
            g.value(e) = g.table(index, e);
        } else {
            g.value(e) = g.value(e) + g.delta(e);
        }
    });
}

void reset(int j, const FArray<bool, 50>& l_configure, Registry& reg, FArray<cfloat, 24>& c_dielectric) {
    if (j < 1 || j > variable_count) stop_with_error(35);
    if (const PermittivityMedium* medium = table_permittivity(j, l_configure)) {
        set_table_permittivity(c_dielectric, *medium, reg.c_eps_vect(1, medium->column));
        return;
    }
    with_variable(reg, j, [](auto& g, int e) { g.value(e) = g.start(e); });
}

}  // namespace tarven
