#pragma once
#include "records/records.hpp"

namespace tarven {

// The seven first-order backscatter terms; computes nothing yet.
void solve_canopy(bool crown_present, Records& records);

}  // namespace tarven
