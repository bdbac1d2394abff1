#pragma once
#include "records/records.hpp"

namespace tarven {

// The trunk and crown layer stages; they compute nothing yet.
void trunk_layer(Records& records);
void crown_layer(bool crown_present, Records& records);

}  // namespace tarven
