#pragma once
#include "common/console.hpp"
#include "records/records.hpp"

namespace tarven {

// Switches that start_loop hands to the run driver.
struct CycleSwitches {
    bool new_family = false;         // this combination starts a new family
    bool more_combinations = true;   // cleared when this combination is the last one
    bool crown_present = false;      // any branch class, leaves or needles (set on the first call)
    bool holds_combination = false;  // the records hold a prepared combination
};

// Sets the sweep back to before its first combination: every loop at its first value, no
// variable known to vary yet.
void reset_sweep(CycleSwitches& cycle, SweepState& sweep);

// The walk through a sweep's combinations on one set of records. start_sweep sets the sweep back
// and prepares its first combination; next_combination prepares the one after the combination the
// records hold, which is then behind; skip_combinations steps on without computing, as a shard or
// a continued run starts further on.
CycleSwitches start_sweep(Records& records, Console& console);
void next_combination(CycleSwitches& cycle, Records& records, Console& console);
void skip_combinations(CycleSwitches& cycle, Records& records, long long count);

// Prepares the next combination: advances the nested loops by one step (the first call
// only fixes the varying variables), sets the recompute switches of the stages whose
// inputs changed, and recomputes the radar record.
void start_loop(CycleSwitches& cycle, const Configuration& config, Registry& reg,
                DielectricRecords& dielectric, SweepState& sweep, Console& console);

// Sets the recompute switches of every stage the stand has, as on the first combination: a run
// continued at a later combination computes every stage there once, since no earlier one left
// its records.
void recompute_every_stage(const Configuration& config, SweepState& sweep);

// The recompute switches a change of variable j alone sets, after the rules of absence and of
// permittivity tables: the stages that depend on it.
FArray<bool, 175> switches_of_variable(const Configuration& config, int j);

// Sets the recompute switches of what a combination whose switches are `own` reuses from the
// combination before: every permittivity (cheap, and read by the stages), and every stage or
// part of a stage that `own` does not recompute. A thread that starts at that combination computes
// these first, to stand where the combination before left the records.
void recompute_reused_stages(const Configuration& config, const FArray<bool, 175>& own, SweepState& sweep);

}  // namespace tarven
