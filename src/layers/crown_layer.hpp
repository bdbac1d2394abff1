#pragma once
// The crown layer stage: density-weighted phase and M matrices of the crown constituents
// and the crown's propagation records.
#include "records/records.hpp"

namespace tarven {

// Weights the per-particle matrices of the crown constituents by their number densities
// into the crown totals and propagates through the crown layer. The constituent models
// arrive later; until then their slots hold zero matrices.
void crown_layer(bool crown_present, const Registry& reg, const SweepState& sweep, CrownRecords& crown);

}  // namespace tarven
