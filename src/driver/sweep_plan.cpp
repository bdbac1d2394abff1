#include "driver/sweep_plan.hpp"

#include "output/write_data.hpp"

namespace tarven {

SweepPlan sweep_plan(const Records& records) {
    const SweepState& sweep = records.sweep;
    SweepPlan plan;
    for (int level = 1; level <= variable_count; ++level) {
        SweepPlan::Level l{level, {}, 0};
        for (int j = 1; j <= variable_count; ++j) {
            if (sweep.i_nest(j, 2) != level || !sweep.l_flags(flag::varies(j))) continue;
            l.variables.push_back(j);
            l.values = sweep.i_count(j, 1);
        }
        if (l.variables.empty()) continue;
        plan.combinations *= l.values;
        plan.levels.push_back(std::move(l));
    }
    // A family runs over the innermost varying level.
    plan.families = plan.levels.empty() ? 1 : plan.combinations / plan.levels.front().values;
    plan.output_bytes = estimate_output_bytes(records, plan.combinations, plan.families);
    return plan;
}

}  // namespace tarven
