/*
 * Writes a swept value as text by redoing the range arithmetic in scaled integers and accepting
 * that result only if the swept float rounds to it. Permittivity-table rows and tabulated elements
 * skip this and are written from the float itself.
 */
#include "input/swept_values.hpp"

#include <optional>

#include "common/decimal_text.hpp"

namespace tarven {

namespace {

// The decimal start + (index - 1) step of a range, times 10^decimals; none when the start or the
// step has no decimal with that many decimals, or the sum does not fit.
std::optional<long long> range_decimal(float start, float step, int index, int decimals) {
    if (!shortest_decimal(start, decimals) || !shortest_decimal(step, decimals)) return std::nullopt;
    const std::optional<long long> first = scaled_decimal(start, decimals);
    const std::optional<long long> delta = scaled_decimal(step, decimals);
    if (!first || !delta) return std::nullopt;
    long long offset = 0, sum = 0;
    // The builtins return true on overflow, which would be undefined in plain signed arithmetic;
    // the addition runs only once offset is valid.
    if (__builtin_mul_overflow(*delta, static_cast<long long>(index - 1), &offset) ||
        __builtin_add_overflow(*first, offset, &sum)) {
        return std::nullopt;
    }
    return sum;
}

}  // namespace

int written_decimals(int j, const FArray<bool, 50>& l_configure, const Registry& reg) {
    if (table_permittivity(j, l_configure) != nullptr) return permittivity_table_decimals;
    return with_variable(reg, j, [](const auto& g, int e) { return g.source(e).decimals; });
}

std::string swept_value_text(int j, int index, float v, const FArray<bool, 50>& l_configure,
                             const Registry& reg) {
    const int decimals = written_decimals(j, l_configure, reg);
    // A table row has no start or step, so index plays no part here.
    if (table_permittivity(j, l_configure) != nullptr) return decimal_text(v, decimals);
    return with_variable(reg, j, [&](const auto& g, int e) {
        if (!g.tabled(e)) {
            const std::optional<long long> meant = range_decimal(g.start(e), g.delta(e), index, decimals);
            // With start 0.1, step 0.1, index 3 and one decimal, meant is 1 + 2 * 1 = 3, and v
            // near 0.3 also scales to 3. If v has no scaled form, the empty optional differs from
            // meant and v itself is written.
            if (meant && scaled_decimal(v, decimals) == meant) return scaled_text(*meant, decimals);
        }
        return decimal_text(v, decimals);
    });
}

}  // namespace tarven
