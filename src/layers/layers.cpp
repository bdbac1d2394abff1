/*
 * Both stages have empty bodies, so the records pass through unchanged.
 */
#include "layers/layers.hpp"

namespace tarven {

void trunk_layer(Records&) {}
void crown_layer(bool, Records&) {}

}  // namespace tarven
