/*
 * Walks the nested parameter loops of a sweep like an odometer and decides, combination by
 * combination, which computing stages have stale input. A call prepares one combination: the first
 * one finds the varying variables and switches on the stages, later ones step or rewind values in
 * the registry and derive the switches from what changed. The state lives in SweepState: i_nest(j,
 * 2) is a variable's loop level, i_count(j, 1) its number of values and i_count(j, 2) its current
 * position, counted from 1. Switches are set by dependency first, then cleared for absent parts
 * and tabulated permittivities, and that order matters.
 */
#include "sweep/start_loop.hpp"

#include <initializer_list>
#include <string>

#include "common/stop.hpp"
#include "input/registry_ops.hpp"
#include "records/crown_constituents.hpp"
#include "records/variables.hpp"

namespace tarven {

namespace {

// The permittivity switches that make the permittivity stage run (snow's 155 is not one).
constexpr int stage_permittivity_media[11] = {medium::water, medium::soil, medium::needle, medium::leaf,
                                              medium::trunk, medium::br1,  medium::br2,    medium::br3,
                                              medium::br4,   medium::br5,  medium::br6};

bool is_present(const Configuration& config, int k) { return config.l_configure(configure::present(k)); }

// Both ends of the range are included. later_call clears the block before setting switches,
// because set_recompute_switches mostly just turns switches on and would otherwise keep those of
// the previous combination.
void set_recompute_block(FArray<bool, 175>& l_flags, bool value) {
    for (int i = flag::first_recompute; i <= flag::last_recompute; ++i) l_flags(i) = value;
}

// Clears the switches of what is absent from the stand and of the permittivities that come
// from tables. On the first call the trunk and crown stages stay on, so that their records
// describe empty layers.
void apply_absence_and_table_rules(const Configuration& config, bool first_call, FArray<bool, 175>& l_flags) {
    // A surface type that is not configured has no permittivity to compute, whatever a changed
    // variable asked for, so these rules must run after the switches have been set.
    const auto& surface_type = config.l_surface_type;
    if (!surface_type(surface::soil)) l_flags(flag::permittivity(medium::soil)) = false;
    if (!surface_type(surface::water)) l_flags(flag::permittivity(medium::water)) = false;
    if (!surface_type(surface::snow)) l_flags(flag::permittivity(medium::snow)) = false;
    for (const CrownConstituent& c : crown_constituents) {
        if (is_present(config, c.k)) continue;
        l_flags(flag::permittivity(c.medium)) = false;
        l_flags(c.scattering_flag) = false;
    }
    if (!is_present(config, constituent::trunk)) {
        l_flags(flag::permittivity(medium::trunk)) = false;
        l_flags(flag::trunk_scattering) = false;
        // first_call is true whenever recompute_every_stage asks, which includes
        // recompute_reused_stages, so it means a full computation rather than literally the first
        // combination.
        if (!first_call) l_flags(flag::trunk_stage) = false;
    }
    if (!first_call && !has_crown(config)) l_flags(flag::crown_stage) = false;

    // Constituent numbers and permittivity elements are numbered differently;
    // permittivity_medium(m) maps the one to the other.
    for (int m = 1; m < ground_medium; ++m) {
        if (config.l_configure(configure::permittivity_table(m))) {
            l_flags(flag::permittivity(permittivity_medium(m).element)) = false;
        }
    }
    // The ground has one table switch but two permittivities, so a ground table turns off both
    // water and soil.
    if (config.l_configure(configure::permittivity_table(constituent::ground))) {
        l_flags(flag::permittivity(medium::water)) = false;
        l_flags(flag::permittivity(medium::soil)) = false;
    }
}

// Works in one direction: it can clear the stage but does not set it, so the stage switch must
// already hold its value. It has to follow apply_absence_and_table_rules, which may have cleared
// the last permittivity that kept the stage on.
void clear_stage_if_no_permittivity(FArray<bool, 175>& l_flags) {
    bool any = false;
    for (int element : stage_permittivity_media) any = any || l_flags(flag::permittivity(element));
    if (!any) l_flags(flag::permittivity_stage) = false;
}

// Sets the recompute switches from the variables changed in this call, by what each of them
// recomputes; the stages follow from the switches of their parts.
void set_recompute_switches(const Configuration& config, const FArray2<bool, variable_count, 2>& l_flag_swap,
                            FArray<bool, 175>& l_flags) {
    using namespace swept;
    for (int j = 1; j <= variable_count; ++j) {
        // Column 1 marks variables whose value moved in this call, rewound ones included, since
        // going back to the first value makes the dependent records just as stale as a step
        // forward.
        if (!l_flag_swap(j, 1)) continue;
        const SweptVariable& v = swept_variable(j);
        const unsigned r = v.recomputes;
        if (r & water_permittivity) l_flags(flag::permittivity(medium::water)) = true;
        if (r & soil_permittivity) l_flags(flag::permittivity(medium::soil)) = true;
        if (r & trunk_permittivity) l_flags(flag::permittivity(medium::trunk)) = true;
        if (r & ground) l_flags(flag::ground_stage) = true;
        if (r & trunk_scattering) l_flags(flag::trunk_scattering) = true;
        if (r & trunk_weights) l_flags(flag::trunk_stage) = true;
        if (r & crown_weights) l_flags(flag::crown_stage) = true;
        for (const CrownConstituent& c : crown_constituents) {
            // A variable tied to one constituent refreshes just that constituent through the own_
            // bits, while the crown_ bits reach the whole table of constituents. Absent ones
            // switched on here are cleared later by the absence rules.
            const bool own = v.constituent == c.k;
            if ((r & crown_permittivities) || (own && (r & own_permittivity))) {
                l_flags(flag::permittivity(c.medium)) = true;
            }
            if ((r & crown_scatterings) || (own && (r & own_scattering))) l_flags(c.scattering_flag) = true;
        }
    }
    // Numbers per tree make the crown's densities follow the trees per square metre.
    if (l_flag_swap(tree_density_variable, 1) && any_density_per_tree(config))
        l_flags(flag::crown_stage) = true;
    bool any_permittivity = false;
    for (int element : stage_permittivity_media) {
        any_permittivity = any_permittivity || l_flags(flag::permittivity(element));
    }
    l_flags(flag::permittivity_stage) = any_permittivity;
    // The stage may already be on because of trunk_weights alone, hence the or: new scattering
    // requires the stage, but the stage can run without new scattering.
    l_flags(flag::trunk_stage) = l_flags(flag::trunk_stage) || l_flags(flag::trunk_scattering);
    for (const CrownConstituent& c : crown_constituents) {
        l_flags(flag::crown_stage) = l_flags(flag::crown_stage) || l_flags(c.scattering_flag);
    }
}

// Variables that share a loop level advance together, by the count of the first member;
// a member with another count would walk past its values.
void check_level_groups(const SweepState& sweep) {
    for (int j = 1; j <= variable_count; ++j) {
        const int level = sweep.i_nest(j, 2);
        // A variable with a single value is skipped as j but still compared as k. With 3 values
        // for j and 1 for k on the same level, the run therefore stops instead of treating k as a
        // constant.
        if (!sweep.l_flags(flag::varies(j))) continue;
        for (int k = 1; k <= variable_count; ++k) {
            if (k == j || sweep.i_nest(k, 2) != level) continue;
            if (sweep.i_count(k, 1) != sweep.i_count(j, 1)) {
                stop_with_diagnostic("parameter_nesting.input: variables " + std::to_string(j) + " and " +
                                     std::to_string(k) + " share loop level " + std::to_string(level) +
                                     " but have " + std::to_string(sweep.i_count(j, 1)) + " and " +
                                     std::to_string(sweep.i_count(k, 1)) +
                                     " values; variables of one level must have the same number of values");
            }
        }
    }
}

// Steps no value: the registry is const here, and the first combination uses the values it already
// holds. The totals in i_count must be set before the search for varying variables, and that
// search must finish before check_level_groups, which reads the varies flags.
void first_call(CycleSwitches& cycle, const Configuration& config, const Registry& reg, SweepState& sweep) {
    auto& l_flags = sweep.l_flags;
    for (int j = 1; j <= variable_count; ++j) {
        l_flags(flag::advanced(j)) = false;
        sweep.l_flag_swap(j, 1) = false;
        sweep.l_flag_swap(j, 2) = false;
    }
    set_loop_counter(reg, config.l_configure, sweep.i_count);
    for (int j = 1; j <= variable_count; ++j) {
        sweep.step_this_together(j) = false;
        for (int i = 1; i <= variable_count; ++i) {
            // Sharing a level is enough to mark a variable as grouped, even when it has one value.
            if (i != j && sweep.i_nest(i, 2) == sweep.i_nest(j, 2)) sweep.step_this_together(j) = true;
        }
    }

    cycle.new_family = true;
    bool first_found = false;
    // Levels are scanned from 1, the innermost, so the first variable found with more than one
    // value belongs to the fastest loop. The scan goes on after that because the remaining varying
    // variables still need their varies flag.
    for (int level = 1; level <= variable_count; ++level) {
        for (int j = 1; j <= variable_count; ++j) {
            if (sweep.i_nest(j, 2) != level || sweep.i_count(j, 1) <= 1) continue;
            l_flags(flag::varies(j)) = true;
            if (first_found) continue;
            first_found = true;
            l_flags(flag::advanced(j)) = true;
            sweep.l_flag_swap(j, 2) = true;
            if (!sweep.step_this_together(j)) continue;
            for (int k = 1; k <= variable_count; ++k) {
                if (!sweep.step_this_together(k)) continue;
                l_flags(flag::advanced(k)) = true;
                sweep.l_flag_swap(k, 2) = true;
            }
        }
    }
    check_level_groups(sweep);

    recompute_every_stage(config, sweep);
    cycle.crown_present = has_crown(config);
}

// Moves the sweep on by one combination. The advanced flags of the previous call are saved in
// column 2 of the swap array before being cleared; column 1 then collects the changes of this
// call, from which the recompute switches are built.
void later_call(CycleSwitches& cycle, const Configuration& config, Registry& reg,
                DielectricRecords& dielectric, SweepState& sweep, Console& console) {
    auto& l_flags = sweep.l_flags;
    auto& i_count = sweep.i_count;
    auto& swap = sweep.l_flag_swap;
    FArray<bool, variable_count> this_reset;
    for (int j = 1; j <= variable_count; ++j) swap(j, 2) = l_flags(flag::advanced(j));
    for (int j = 1; j <= variable_count; ++j) {
        l_flags(flag::advanced(j)) = false;
        swap(j, 1) = false;
    }
    bool reset_happened = false;

    auto advance = [&](int j) {
        // The counter goes up first because step takes the position to move to, not the one being
        // left.
        i_count(j, 2) += 1;
        step(j, i_count(j, 2), config.l_configure, reg, dielectric.c_dielectric);
        l_flags(flag::advanced(j)) = true;
        swap(j, 1) = true;
    };
    // Sets the changed mark but not the advanced flag, so a rewound variable still triggers its
    // recomputation. this_reset records that it has wrapped in this call.
    auto rewind = [&](int j) {
        reset(j, config.l_configure, reg, dielectric.c_dielectric);
        i_count(j, 2) = 1;
        swap(j, 1) = true;
        this_reset(j) = true;
    };
    // The other members of j's level group, in increasing number, each announced on the console.
    auto for_group_mates = [&](int j, auto&& action) {
        for (int k = 1; k <= variable_count; ++k) {
            // Being grouped is not sufficient, as several levels can each have a group; the level
            // must match too.
            if (k == j || !sweep.step_this_together(k) || sweep.i_nest(k, 2) != sweep.i_nest(j, 2)) {
                continue;
            }
            console.line(" k = " + std::to_string(k));
            action(k);
        }
    };

    // Odometer: the innermost level that can advance does so; the levels inside it wrap around.
    [&] {
        // With 3 values on level 1 and 2 on level 2, positions run (1,1), (2,1), (3,1), (1,2),
        // (2,2), (3,2). Going from (3,1), level 1 is rewound to 1 and the scan moves outward,
        // where level 2 advances to 2 and ends the search.
        for (int level = 1; level <= variable_count; ++level) {
            for (int j = 1; j <= variable_count; ++j) {
                // The this_reset test protects group mates. When two variables of one level both
                // stand at 3 of 3, rewinding the first also rewinds the second to 1; without the
                // test the scan would then find the second at 1 of 3 and advance it alone,
                // breaking the group's common step.
                if (sweep.i_nest(j, 2) != level || !l_flags(flag::varies(j)) || this_reset(j)) continue;
                if (i_count(j, 2) < i_count(j, 1)) {
                    advance(j);
                    // A family lasts as long as the innermost varying level advances without a
                    // wrap. Once something was rewound, new_family stays true although an outer
                    // level then advances.
                    if (!reset_happened) cycle.new_family = false;
                    if (sweep.step_this_together(j)) {
                        console.line(" stepping: j = " + std::to_string(j));
                        for_group_mates(j, advance);
                    }
                    // Leaves the lambda and thereby both loops, so levels further out keep their
                    // values; the switch setting below still runs.
                    return;
                }
                rewind(j);
                cycle.new_family = true;
                reset_happened = true;
                if (sweep.step_this_together(j)) {
                    console.line(" resetting: j = " + std::to_string(j));
                    for_group_mates(j, rewind);
                }
            }
        }
    }();
    // These four calls depend on their order: clear the old switches, set those of the changed
    // variables, remove what is absent or tabulated, then drop the permittivity stage if nothing
    // is left for it.
    set_recompute_block(l_flags, false);
    set_recompute_switches(config, swap, l_flags);
    apply_absence_and_table_rules(config, false, l_flags);
    clear_stage_if_no_permittivity(l_flags);
}

// Runs after the loops have moved, so it reads the sensor values of the combination just prepared.
// Frequency is scaled by 1e9 and the look angle turned from degrees to radians: 30 degrees gives
// theta of about 0.524, mu of about 0.866 and sin_theta of 0.5.
void set_radar_quantities(const Registry& reg, SweepState& sweep) {
    sweep.radar.frequency = reg.sensor.value(sensor_element::frequency) * 1.0e9f;
    sweep.radar.wavelength = speed_of_light / sweep.radar.frequency;
    sweep.radar.k0 = 2.0f * pi / sweep.radar.wavelength;
    sweep.radar.theta = (pi / 180.0f) * reg.sensor.value(sensor_element::look_angle);
    sweep.radar.mu = fcos(sweep.radar.theta);
    sweep.radar.sin_theta = fsin(sweep.radar.theta);
}

// With 3 and 2 values, position (3,1) still has a successor because the second counter is below
// its total; (3,2) has none. A sweep in which nothing varies consists of one combination.
bool another_combination_follows(const SweepState& sweep) {
    for (int j = 1; j <= variable_count; ++j) {
        if (sweep.l_flags(flag::varies(j)) && sweep.i_count(j, 2) < sweep.i_count(j, 1)) return true;
    }
    return false;
}

}  // namespace

void recompute_every_stage(const Configuration& config, SweepState& sweep) {
    set_recompute_block(sweep.l_flags, true);
    apply_absence_and_table_rules(config, true, sweep.l_flags);
    clear_stage_if_no_permittivity(sweep.l_flags);
}

// Works on local arrays and leaves the sweep untouched, so it can be asked about a variable that
// is not being stepped. Both arrays are filled with false first, since set_recompute_switches
// reads the changed mark of every variable.
FArray<bool, 175> switches_of_variable(const Configuration& config, int j) {
    FArray2<bool, variable_count, 2> changed;
    for (int k = 1; k <= variable_count; ++k) changed(k, 1) = changed(k, 2) = false;
    changed(j, 1) = true;
    FArray<bool, 175> l_flags;
    for (int i = 1; i <= 175; ++i) l_flags(i) = false;
    set_recompute_switches(config, changed, l_flags);
    apply_absence_and_table_rules(config, false, l_flags);
    clear_stage_if_no_permittivity(l_flags);
    return l_flags;
}

// Starts from a full computation and takes away what the combination will recompute itself. If own
// holds just the ground stage, the ground is dropped here while the trunk and crown parts the
// stand has stay on.
void recompute_reused_stages(const Configuration& config, const FArray<bool, 175>& own, SweepState& sweep) {
    recompute_every_stage(config, sweep);
    auto& l_flags = sweep.l_flags;
    for (const int part : {flag::ground_stage, flag::trunk_scattering}) {
        if (own(part)) l_flags(part) = false;
    }
    // The trunk layer (its weights) runs when it is reused, or for scattering that is.
    if (own(flag::trunk_stage) && !l_flags(flag::trunk_scattering)) l_flags(flag::trunk_stage) = false;
    bool reused_constituent = false;
    for (const CrownConstituent& c : crown_constituents) {
        if (own(c.scattering_flag)) l_flags(c.scattering_flag) = false;
        reused_constituent = reused_constituent || l_flags(c.scattering_flag);
    }
    // One constituent whose scattering is reused is enough to keep the crown stage on, even when
    // own recomputes that stage, because the reused scattering is computed within it.
    if (own(flag::crown_stage) && !reused_constituent) l_flags(flag::crown_stage) = false;
}

// Clears the varies flags because first_call sets them but does not clear them. Only counters and
// flags go back: the registry is not an argument, so its values stay as they are.
void reset_sweep(CycleSwitches& cycle, SweepState& sweep) {
    sweep.l_flags(flag::first_cycle_done) = false;
    cycle.more_combinations = true;
    cycle.holds_combination = false;
    for (int j = 1; j <= variable_count; ++j) {
        sweep.i_count(j, 2) = 1;
        sweep.l_flags(flag::varies(j)) = false;
        sweep.l_flags(flag::advanced(j)) = false;
    }
}

void start_loop(CycleSwitches& cycle, const Configuration& config, Registry& reg,
                DielectricRecords& dielectric, SweepState& sweep, Console& console) {
    // first_cycle_done is read but not set here; the caller sets it, as next_combination does,
    // before asking for a second combination.
    if (!sweep.l_flags(flag::first_cycle_done)) {
        first_call(cycle, config, reg, sweep);
    } else {
        later_call(cycle, config, reg, dielectric, sweep, console);
    }
    set_radar_quantities(reg, sweep);
    // Only clears the flag; reset_sweep is what sets it back to true.
    if (!another_combination_follows(sweep)) cycle.more_combinations = false;
}

CycleSwitches start_sweep(Records& records, Console& console) {
    CycleSwitches cycle;
    reset_sweep(cycle, records.sweep);
    next_combination(cycle, records, console);
    return cycle;
}

void next_combination(CycleSwitches& cycle, Records& records, Console& console) {
    // The combination held is behind: the loops step on from it.
    if (cycle.holds_combination) records.sweep.l_flags(flag::first_cycle_done) = true;
    start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep, console);
    // Set after the combination is prepared, so the first call after reset_sweep goes through
    // first_call and later ones through later_call.
    cycle.holds_combination = true;
}

// After start_sweep, a count of 4 leaves the records at the fifth combination, and a count of 0
// changes nothing. Every skipped combination is really stepped through, so registry values and
// counters end up as in a full walk, but the recompute switches then describe just the last step.
void skip_combinations(CycleSwitches& cycle, Records& records, long long count) {
    DiscardingConsole quiet;
    for (long long k = 0; k < count; ++k) next_combination(cycle, records, quiet.console);
}

}  // namespace tarven
