#pragma once
#include "records/records.hpp"

namespace tarven {

// Ground reflection and direct backscatter matrices; computes nothing yet.
void ground_layer(Records& records);

}  // namespace tarven
