#include "ground/ground_layer.hpp"

namespace tarven {

void ground_layer(Records&) {}

}  // namespace tarven
