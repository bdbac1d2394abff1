#pragma once
// The first-order backscatter solution: seven scattering terms of the stand, each a 4x4
// Stokes matrix, their total and their phase differences.
#include "records/records.hpp"

namespace tarven {

// Depth factor of the modal pair (a outgoing, b incoming eigenvalue) over a layer of
// depth d seen at cosine mu: for `opposite` directions the integral of exp(-(a + b) s / mu),
// otherwise of exp(-a (d - s) / mu) exp(-b s / mu), over s from 0 to d; `same_mode` marks
// the diagonal pairs.
cfloat depth_factor(cfloat a, cfloat b, float d, float mu, bool opposite, bool same_mode);

void solve_canopy(bool crown_present, const Configuration& config, const Registry& reg,
                  const SweepState& sweep, const GroundRecords& ground, const CrownRecords& crown,
                  const TrunkRecords& trunk, SolutionRecords& solution);

}  // namespace tarven
