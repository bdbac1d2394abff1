#pragma once
// The values of a swept variable: walked in sweep order as the sweep forms them, and written as
// the decimals the deck means by them.
#include <string>

#include "input/registry_ops.hpp"

namespace tarven {

// The decimals of the real part of a permittivity table row: the implied decimals of its field.
// A row written with more digits after its point still prints with these.
inline constexpr int permittivity_table_decimals = 3;

// Calls f(index, value) for every value of group element e in sweep order, as the sweep forms
// them, until f returns false: the entries of a tabulated element, or a range by repeated
// single-precision addition of its step to its start.
template <class G, class F>
void walk_values(const G& g, int e, F&& f) {
    const int count = g.count(e);
    if (g.tabled(e)) {
        for (int i = 1; i <= count; ++i) {
            if (!f(i, g.table(i, e))) return;
        }
        return;
    }
    float v = g.start(e);
    for (int i = 1; i <= count; ++i) {
        if (!f(i, v)) return;
        v = v + g.delta(e);
    }
}

// Calls f(index, value) for every value of swept variable j in sweep order (as walk_values): the
// values of its group element, or the real parts of the rows of the permittivity table it walks.
template <class F>
void walk_variable(int j, const FArray<bool, 50>& l_configure, const Registry& reg, F&& f) {
    if (const PermittivityMedium* medium = table_permittivity(j, l_configure)) {
        const int rows = reg.i_eps_num(medium->element);
        for (int i = 1; i <= rows; ++i) {
            if (!f(i, reg.c_eps_vect(i, medium->column).real())) return;
        }
        return;
    }
    with_variable(reg, j, [&f](const auto& g, int e) { walk_values(g, e, f); });
}

// The most decimals the deck writes the values of swept variable j with.
int written_decimals(int j, const FArray<bool, 50>& l_configure, const Registry& reg);

// Value number `index` of swept variable j, which the sweep formed as v, as the decimal the deck
// means (decimal_text with the variable's written decimals). A range means start + (index - 1)
// step, exactly; repeated single-precision addition may leave v a float or two off that decimal,
// which is still written as long as v rounds to it at those decimals. A range that drifted
// further is written as the value it reached.
std::string swept_value_text(int j, int index, float v, const FArray<bool, 50>& l_configure,
                             const Registry& reg);

}  // namespace tarven
