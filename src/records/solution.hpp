#pragma once
// Results of the first-order solution and their conversion to backscattering coefficients.
#include "common/matrix_types.hpp"

namespace tarven {

inline constexpr int term_count = 7;  // the seven first-order scattering terms

struct SolutionRecords {
    FArray<Mat4, 2> canopy_ext;             // 1 Tcu Ttu (upward), 2 Ttd Tcd (downward)
    FArray<CMat4, 6> a_mats;                // depth-integrated modal scattering matrices A1..A6
    FArray<Mat4, 8> stokes_mats;            // 1 total, k + 1 term k divided by mu
    FArray<PhaseTriple, 8> phase_diff_mats; // phase differences of stokes_mats
    FArray<PhaseTriple, 7> a_phase_diffs;   // of flip(B1), B3, B2, flip(B4), B5, B6, G
};

// sigma0 of the total and of the seven terms, linear and in dB; element (p, q) is receive p,
// transmit q (1 v, 2 h). 1 total, 2 total dB, 3..9 terms, 10..16 terms in dB.
struct OutputRecords {
    FArray<FArray2<float, 2, 2>, 16> sigma_0;
};

}  // namespace tarven
