#pragma once
// tarven --check.
#include <ostream>

#include "run/run.hpp"

namespace tarven {

// --check: reads the whole deck and refuses what a run would refuse, all value problems at
// once, on `diagnostics`; prints the sweep plan on `out`; writes nothing. Returns 0 when the
// deck would run, 1 otherwise.
int check_deck(const RunOptions& options, std::ostream& out, std::ostream& diagnostics);

}  // namespace tarven
