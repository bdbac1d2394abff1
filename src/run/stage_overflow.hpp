#pragma once
// The guard after the ground, each layer stage and the solution: a record that is not finite, from
// values a deck may hold but far beyond any stand (a leaf number density of 3e36 per m3, a
// correlation length of 1e27 cm), stops the run as
// an input problem, naming the stage's quantities and those far outside where the models are
// meant to work. A record that no input explains is left to the output writer's guard, which
// reports it as a fault of the program.
#include "records/records.hpp"

namespace tarven {

enum class OverflowStage { ground, trunks, crown, solution };

// Stops the run when the records `stage` has just formed hold a value that is not finite and
// a quantity of the stage lies far outside the models' range.
void refuse_stage_overflow(OverflowStage stage, bool crown_present, const Records& records);

}  // namespace tarven
