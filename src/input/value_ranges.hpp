#pragma once
// Values that no physics allows, found in a deck that has been read, before any output file is
// opened: every value a swept quantity will take, the rows of the permittivity tables in use and
// the combinations of switches and values that the models cannot evaluate. Values inside physics
// but outside the range a model was fitted to give warnings.
#include <string>
#include <vector>

#include "records/records.hpp"

namespace tarven {

// Each problem as one line "file:line:columns: quantity: value: what is allowed", without the
// program's name.
struct DeckValueProblems {
    std::vector<std::string> errors;    // the run cannot go on
    std::vector<std::string> warnings;  // one per quantity; the run goes on
};

DeckValueProblems deck_value_problems(const Configuration& config, const Registry& reg);

}  // namespace tarven
