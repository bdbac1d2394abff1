/*
 * Takes one combination through its stages in a fixed order, each reading the records that earlier
 * ones filled. The permittivity, ground, trunk and crown stages run only when their switch in
 * `l_flags` is set; otherwise their records keep what an earlier call left there, and the solution
 * is formed from those. The solution and the output records are computed on every call. Callers
 * must therefore pass the same `records` from one combination to the next, or set every switch.
 */
#include "run/combination.hpp"

#include <chrono>

#include "dielectric/dielectric.hpp"
#include "ground/ground_layer.hpp"
#include "layers/crown_layer.hpp"
#include "layers/trunk_layer.hpp"
#include "output/banner.hpp"
#include "output/result_records.hpp"
#include "run/stage_overflow.hpp"
#include "solution/solve_canopy.hpp"

namespace tarven {

namespace {

// Runs `stage`, adding its seconds to `*into` when timed.
template <class Stage>
void timed(double* into, const Stage& stage) {
    if (into == nullptr) {
        stage();
        return;
    }
    // The time is added, not assigned, so one StageSeconds can gather several combinations; a
    // stage that throws adds nothing.
    const auto start = std::chrono::steady_clock::now();
    stage();
    *into += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void compute_combination(const CycleSwitches& cycle, int combination, Records& records,
                         ScatteringWorkers& workers, Console& console, UnconvergedSeries& series,
                         StageMemo& memo, StageSeconds* seconds) {
    const auto& l_flags = records.sweep.l_flags;
    // Gives the address of one field of `seconds`, or null, with which timed() runs the stage
    // without reading the clock.
    const auto at = [&](double StageSeconds::*stage) { return seconds ? &(seconds->*stage) : nullptr; };
    // A reference into the records, set only after the last stage: the logo comes once per set of
    // records, and a call that throws leaves it unset.
    auto& first_cycle_done = records.sweep.l_flags(flag::first_cycle_done);
    if (!first_cycle_done) logo(console);
    if (l_flags(flag::permittivity_stage)) {
        timed(at(&StageSeconds::permittivities), [&] {
            dielectric(records.registry, records.config, l_flags, records.dielectric.c_dielectric);
        });
    }
    if (l_flags(flag::ground_stage)) {
        timed(at(&StageSeconds::ground), [&] {
            ground_layer(records.registry, records.config, records.dielectric.c_dielectric, records.sweep,
                         records.ground, console, series, memo);
        });
        refuse_stage_overflow(OverflowStage::ground, cycle.crown_present, records);
    }
    console.line(" ");
    console.line("I = " + std::to_string(combination));
    if (l_flags(flag::trunk_stage)) {
        timed(at(&StageSeconds::trunks), [&] {
            trunk_layer(records.config, records.registry, records.dielectric.c_dielectric, records.sweep,
                        records.trunk, workers, console, series, memo);
        });
        refuse_stage_overflow(OverflowStage::trunks, cycle.crown_present, records);
    }
    if (l_flags(flag::crown_stage)) {
        console.line("calling crown_layer");
        timed(at(&StageSeconds::crown), [&] {
            crown_layer(cycle.crown_present, records.config, records.registry,
                        records.dielectric.c_dielectric, records.sweep, records.crown, workers, console,
                        series, memo);
        });
        refuse_stage_overflow(OverflowStage::crown, cycle.crown_present, records);
    }
    console.line("calling solve_canopy");
    timed(at(&StageSeconds::solution), [&] {
        solve_canopy(cycle.crown_present, records.config, records.registry, records.sweep, records.ground,
                     records.crown, records.trunk, records.solution);
        // Checked inside the timed step, unlike the other stages, because it has to come before
        // the results are formatted.
        refuse_stage_overflow(OverflowStage::solution, cycle.crown_present, records);
        format_output(records.sweep, records.solution, records.output);
    });
    first_cycle_done = true;
}

}  // namespace tarven
