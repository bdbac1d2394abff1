#pragma once
// The trunk layer stage: the orientation- (and optionally size-) averaged phase and M
// matrices of one trunk, weighted by the tree density, and the trunk layer's propagation
// records.
#include "common/console.hpp"
#include "common/stage_memo.hpp"
#include "layers/scattering_workers.hpp"
#include "records/records.hpp"

namespace tarven {

// Phase matrices of one trunk per unit height for the upward specular (1) and the downward
// incident (2) backscatter geometries, and its M matrices per unit area density, averaged
// over the trunk orientation distribution.
void trunk_phase_sub(const Configuration& config, const Registry& reg, const FArray<cfloat, 24>& c_dielectric,
                     const SweepState& sweep, TrunkRecords& trunk, ScatteringWorkers& workers,
                     Console& console);

// Recomputes the trunk scattering when its switch is set, weights it by the tree density
// (nothing without trunks) and propagates through the trunk layer. Series that ran out of terms
// are added to `series` with the trunks' values. Scattering whose inputs `memo` holds is taken
// from it (the same bits), without the console lines of its computation.
void trunk_layer(const Configuration& config, const Registry& reg, const FArray<cfloat, 24>& c_dielectric,
                 const SweepState& sweep, TrunkRecords& trunk, ScatteringWorkers& workers, Console& console,
                 UnconvergedSeries& series, StageMemo& memo);

}  // namespace tarven
