#pragma once
// sigma0 above +10 dB: first-order radiative transfer neglects multiple scattering, which is no
// longer small there. Counted over a run and reported once, at its end.
#include <string>

#include "records/solution.hpp"

namespace tarven {

inline constexpr float first_order_limit_db = 10.0f;

// The combinations of a run with a sigma0 (total or term, any polarisation) above the limit, and
// the first of them.
struct StrongBackscatterTally {
    long long combinations = 0;
    int first_combination = 0;
    // Its largest sigma0 of a term (of the total when no term exceeds the limit by itself), with
    // its polarisation and term: "hh direct crown".
    float first_db = 0.0f;
    std::string first_where;
};

// Counts `combination` when one of its sigma0 (as format_output leaves them) exceeds the limit.
void tally_strong_backscatter(const Sigma0& sigma_0, int combination, StrongBackscatterTally& tally);

// "tarven: warning: sigma0 exceeds +10 dB in 3 combinations (first: combination 7, 12.3 dB, hh
// direct crown); first-order transfer is not valid there", or empty when none was counted.
std::string strong_backscatter_warning(const StrongBackscatterTally& tally);

}  // namespace tarven
