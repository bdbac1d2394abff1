#pragma once
// Values that no physics allows, found in a deck that has been read, before any output file is
// opened: every value a swept quantity will take, the rows of the permittivity tables in use and
// the combinations of switches and values that the models cannot evaluate, and the codes and
// values that a stage of the run would stop on (sand and clay above 100 percent among them).
// Values inside physics but outside the range a model was fitted to, or far outside where the
// models are meant to work, give warnings, and so do a soil moisture above the porosity, a soil
// too sandy for the mixing model's conductivity regression and a bulk density file left unread.
#include <string>
#include <vector>

#include "common/stop.hpp"
#include "records/records.hpp"
#include "records/variables.hpp"

namespace tarven {

// A code or value on which a stage of the run would stop (an orientation or size code, the
// surface model, frozen soil), with the stop that stage makes: its error code or console line.
struct StageStop {
    std::string line;
    Stop stop;
};

// Each problem as one line "file:line:columns: quantity: value: what is allowed", without the
// program's name.
struct DeckValueProblems {
    std::vector<std::string> errors;    // the run cannot go on
    std::vector<std::string> warnings;  // one per quantity; the run goes on
    // In the order the run would meet them: it stops with the first.
    std::vector<StageStop> stops;
};

// `i_nest` holds the loop levels: of sand and clay the run pairs the values stepped on one level.
DeckValueProblems deck_value_problems(const Configuration& config, const Registry& reg,
                                      const FArray2<int, variable_count, 2>& i_nest);

// Whether the stand uses the quantities that are checked `when` (over a soil surface, with
// trunks, ...).
bool stand_uses(swept::CheckedWhen when, const Configuration& config);

// Whether value v of swept variable j lies far outside where the models are meant to work
// (the bounds of its warning); false for a variable without such bounds.
bool far_outside_model_range(int j, float v, const Configuration& config);

}  // namespace tarven
