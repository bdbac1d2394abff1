#pragma once
#include "records/records.hpp"

namespace tarven {

// Refreshes, in element order, the model-driven permittivities of c_dielectric whose
// recompute switches are set, and keeps every element k + 12 the conjugate of element k.
// Elements taken from tables (snow always) only go through the sign rule.
void dielectric(const Registry& reg, const Configuration& config, const FArray<bool, 175>& l_flags,
                FArray<cfloat, 24>& c_dielectric);

}  // namespace tarven
