#pragma once
// The crown layer stage: the per-particle phase and M matrices of the crown constituents,
// their density-weighted totals and the crown's propagation records.
#include "common/console.hpp"
#include "common/stage_memo.hpp"
#include "layers/scattering_workers.hpp"
#include "records/records.hpp"

namespace tarven {

// Recomputes the scattering of every present crown constituent whose scattering switch is
// set (the others keep their per-particle matrices), weights all of them by their number
// densities into the crown totals and propagates through the crown layer. Without a crown
// the layer is empty and transparent. A constituent whose model cannot give finite values
// stops the run with a line naming it and its values. Series that ran out of terms are added to
// `series` with the constituent's values. A constituent whose inputs `memo` holds takes its
// remembered averages (the same bits) and prints none of its model's lines.
void crown_layer(bool crown_present, const Configuration& config, const Registry& reg,
                 const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep, CrownRecords& crown,
                 ScatteringWorkers& workers, Console& console, UnconvergedSeries& series, StageMemo& memo);

}  // namespace tarven
