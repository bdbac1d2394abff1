#pragma once
// The ground as the canopy solution sees it: the coherent specular reflection matrix of
// the mean surface reduced by roughness, and the direct backscatter matrix of the rough
// surface, both seen through an optional lossy snow slab.
#include "common/console.hpp"
#include "common/matrix_types.hpp"
#include "common/stage_memo.hpp"
#include "records/records.hpp"

namespace tarven {

// Specular reflection matrix of a surface of relative permittivity eps_rel (eps' + j eps'')
// at incidence theta (rad); rms_height in cm, k0 the free-space wavenumber (rad/m).
Mat4 ground_spec(cfloat eps_rel, float theta, float k0, float rms_height);

// Two-way power transmissivity of a snow slab of `depth` (m) crossed at angle theta_loc.
float snow_layer(cfloat eps_snow, float theta_loc, float k0, float depth);

// Direct backscatter matrix of the ground at incidence theta by the configured surface
// model, in the basis of the canopy solution. Zero for model 0 and for water; a model on a
// surface that is neither soil nor water is error 50.
Mat4 ground_back(float theta, cfloat eps_rel, const Configuration& config, const Registry& reg,
                 const SweepState& sweep, Console& console);

// Fills r_ground_mats and grnd_p_diff. Series that ran out of terms are added to `series` with
// the surface's values.
void ground_layer(const Registry& reg, const Configuration& config, const FArray<cfloat, 24>& c_dielectric,
                  const SweepState& sweep, GroundRecords& ground, Console& console,
                  UnconvergedSeries& series);
// The same, taken from `memo` when it holds every input the stage reads (its console lines are
// then not printed, and its series count as often as without the memo).
void ground_layer(const Registry& reg, const Configuration& config, const FArray<cfloat, 24>& c_dielectric,
                  const SweepState& sweep, GroundRecords& ground, Console& console, UnconvergedSeries& series,
                  StageMemo& memo);

}  // namespace tarven
