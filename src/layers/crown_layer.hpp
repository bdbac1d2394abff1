#pragma once
// The trunk and crown layer stages: density-weighted phase and M matrices of each layer,
// and its propagation records.
#include "records/records.hpp"

namespace tarven {

// Weights the per-trunk matrices by the tree density (none without trunks) and propagates
// through the trunk layer. The per-trunk scattering itself arrives with the cylinder model;
// until then a trunk scatters nothing.
void trunk_layer(const Configuration& config, const Registry& reg, const SweepState& sweep, TrunkRecords& trunk);

// Weights the per-particle matrices of the crown constituents by their number densities
// into the crown totals and propagates through the crown layer. The constituent models
// arrive later; until then their slots hold zero matrices.
void crown_layer(bool crown_present, const Registry& reg, const SweepState& sweep, CrownRecords& crown);

}  // namespace tarven
