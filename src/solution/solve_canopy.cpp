#include "solution/solve_canopy.hpp"

namespace tarven {

void solve_canopy(bool, Records&) {}

}  // namespace tarven
