#include "dielectric/dielectric.hpp"

namespace tarven {

void dielectric(Records&) {}

}  // namespace tarven
