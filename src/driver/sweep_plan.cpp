#include "driver/sweep_plan.hpp"

#include <algorithm>

#include "common/decimal_text.hpp"
#include "input/swept_values.hpp"
#include "output/write_data.hpp"

namespace tarven {

namespace {

// What the values of variable j are: its unit, or the table whose rows' real parts it walks.
std::string unit_of(int j, const FArray<bool, 50>& l_configure) {
    if (const PermittivityMedium* medium = table_permittivity(j, l_configure)) {
        return std::string("permittivity real part from ") + medium->table_file;
    }
    return swept_variable(j).unit;
}

// Whether a value's text is a decimal with at most `written` decimals.
bool deck_decimal(const std::string& text, int written) {
    const int decimals = decimals_of(text);
    return decimals >= 0 && decimals <= written;
}

// The decimals the values are shown with: the most any of them needs. A value that the deck's
// decimals cannot write keeps its own text and does not count.
void align_decimals(SweepPlan::Quantity& q, int written) {
    int shown = 0;
    for (const auto* values : {&q.first_values, &q.last_values}) {
        for (const std::string& v : *values) {
            if (deck_decimal(v, written)) shown = std::max(shown, decimals_of(v));
        }
    }
    for (auto* values : {&q.first_values, &q.last_values}) {
        for (std::string& v : *values) {
            if (deck_decimal(v, written)) v = padded_to(v, shown);
        }
    }
}

// Variable j of a level of `count` values, with the values the plan keeps of it.
SweepPlan::Quantity quantity(int j, int count, const Records& records) {
    const auto& l_configure = records.config.l_configure;
    SweepPlan::Quantity q{j, unit_of(j, l_configure), {}, {}};
    const bool shortened = count > plan_values_kept;
    const int kept_at_each_end = plan_values_kept / 2;
    walk_variable(j, l_configure, records.registry, [&](int index, float v) {
        if (!shortened || index <= kept_at_each_end) {
            q.first_values.push_back(swept_value_text(j, index, v, l_configure, records.registry));
        } else if (index > count - kept_at_each_end) {
            q.last_values.push_back(swept_value_text(j, index, v, l_configure, records.registry));
        }
        return index < count;
    });
    align_decimals(q, written_decimals(j, l_configure, records.registry));
    return q;
}

}  // namespace

SweepPlan sweep_plan(const Records& records) {
    const SweepState& sweep = records.sweep;
    SweepPlan plan;
    for (int level = 1; level <= variable_count; ++level) {
        SweepPlan::Level l{level, {}, 0};
        for (int j = 1; j <= variable_count; ++j) {
            if (sweep.i_nest(j, 2) != level || !sweep.l_flags(flag::varies(j))) continue;
            l.values = sweep.i_count(j, 1);
            l.quantities.push_back(quantity(j, l.values, records));
        }
        if (l.quantities.empty()) continue;
        plan.combinations *= l.values;
        plan.levels.push_back(std::move(l));
    }
    // A family runs over the innermost varying level.
    plan.families = plan.levels.empty() ? 1 : plan.combinations / plan.levels.front().values;
    plan.output_bytes = estimate_output_bytes(records, plan.combinations, plan.families);
    return plan;
}

}  // namespace tarven
