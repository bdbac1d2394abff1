#pragma once
// Results of the first-order solution and their conversion to backscattering coefficients.
#include "common/matrix_types.hpp"

namespace tarven {

inline constexpr int term_count = 7;  // the seven first-order scattering terms

struct SolutionRecords {
    FArray<TransmissivityMatrix, 2> canopy_ext;  // 1 Tcu Ttu (upward), 2 Ttd Tcd (downward)
    FArray<CMat4, 6> a_mats;                     // depth-integrated modal scattering matrices A1..A6
    FArray<Mat4, 8> stokes_mats;                 // 1 total, k + 1 term k divided by mu
    FArray<PhaseTriple, 8> phase_diff_mats;      // phase differences of stokes_mats
    FArray<PhaseTriple, 7> a_phase_diffs;        // of flip(B1), B3, B2, flip(B4), B5, B6, G
};

// sigma0 of the total and of the seven terms, linear and in dB; element (p, q) of each matrix is
// receive p, transmit q (1 v, 2 h).
struct Sigma0 {
    using Matrix = FArray2<float, 2, 2>;
    Matrix total, total_db;
    FArray<Matrix, term_count> term, term_db;  // 1..7, in the order of stokes_mats 2..8

    // The total (n = 0) or term n (1..7), the order of the rows of the tidy results.
    const Matrix& linear(int n) const { return n == 0 ? total : term(n); }
    const Matrix& db(int n) const { return n == 0 ? total_db : term_db(n); }
    Matrix& linear(int n) { return n == 0 ? total : term(n); }
    Matrix& db(int n) { return n == 0 ? total_db : term_db(n); }
};

struct OutputRecords {
    Sigma0 sigma_0;
};

}  // namespace tarven
