#pragma once
// The sweep plan of a deck, as --check prints it and a run announces it.
#include <vector>

#include "records/records.hpp"

namespace tarven {

// The sweep of a deck: its varying quantities by loop level, the number of combinations and
// of families, and the estimated size of the fixed-format output.
struct SweepPlan {
    struct Level {
        int level = 0;
        std::vector<int> variables;  // stepped together
        int values = 0;
    };
    std::vector<Level> levels;  // innermost first
    long long combinations = 1;
    long long families = 1;
    long long output_bytes = 0;
};

// The plan of the deck whose first combination `records` holds.
SweepPlan sweep_plan(const Records& records);

}  // namespace tarven
