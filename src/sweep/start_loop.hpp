#pragma once
#include "common/console.hpp"
#include "records/records.hpp"

namespace tarven {

// Switches that start_loop hands to the run driver.
struct CycleSwitches {
    bool new_family = false;         // this combination starts a new family
    bool more_combinations = true;   // cleared when this combination is the last one
    bool crown_present = false;      // any branch class, leaves or needles (set on the first call)
};

// Prepares the next combination: advances the nested loops by one step (the first call
// only fixes the varying variables), sets the recompute switches of the stages whose
// inputs changed, and recomputes radar_freq and radar_angle.
void start_loop(CycleSwitches& cycle, const Configuration& config, Registry& reg,
                DielectricRecords& dielectric, SweepState& sweep, Console& console);

// Sets the recompute switches of every stage the stand has, as on the first combination: a run
// continued at a later combination computes every stage there once, since no earlier one left
// its records.
void recompute_every_stage(const Configuration& config, SweepState& sweep);

}  // namespace tarven
