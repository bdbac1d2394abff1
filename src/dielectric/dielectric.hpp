#pragma once
#include "records/records.hpp"

namespace tarven {

// Refreshes the model-driven permittivities of c_dielectric whose switches are set.
// The models arrive with the dielectric stage; until then the stage computes nothing.
void dielectric(Records& records);

}  // namespace tarven
