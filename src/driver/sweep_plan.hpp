#pragma once
// The sweep plan of a deck, as --check prints it and a run announces it.
#include <string>
#include <vector>

#include "records/records.hpp"

namespace tarven {

// The sweep of a deck: its varying quantities by loop level with their values, the number of
// combinations and of families, and the estimated size of the fixed-format output.
struct SweepPlan {
    // A varying quantity and its values in sweep order, each as the decimal the deck means, all
    // with the same number of decimals. A long list keeps its first and last few values.
    struct Quantity {
        int variable = 0;
        std::string unit;  // "" for none, or where its permittivity values come from
        std::vector<std::string> first_values;  // every value when there are few
        std::vector<std::string> last_values;   // after a gap, when the list is shortened
    };
    struct Level {
        int level = 0;
        std::vector<Quantity> quantities;  // stepped together
        int values = 0;
    };
    std::vector<Level> levels;  // innermost first
    // A count too large for a long long stays at the largest one and is marked as beyond it.
    long long combinations = 1;
    long long families = 1;
    long long output_bytes = 0;
    bool combinations_beyond = false, families_beyond = false, output_beyond = false;
};

// A count as printed: "15", or "more than 9223372036854775807" when it is beyond a long long.
std::string count_text(long long count, bool beyond);

// The most values of a quantity the plan keeps; a longer list keeps half of them at each end.
inline constexpr int plan_values_kept = 10;

// The plan of the deck whose first combination `records` holds.
SweepPlan sweep_plan(const Records& records);

}  // namespace tarven
