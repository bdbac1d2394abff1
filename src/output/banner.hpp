#pragma once
#include "common/console.hpp"

namespace tarven {

inline constexpr const char* version_text = " 1. 5";

// The banner printed on the first cycle.
void logo(Console& console);

}  // namespace tarven
