#pragma once
// Polarimetric operations shared by the ground, layer and solution stages: the phase matrix
// of an amplitude matrix, the extinction matrix of a forward-scattering M matrix, the basis
// flip of the scattered wave, the three phase differences of a 4x4 matrix, the fixed-size
// matrix products, the complex 4x4 inverse and the single-precision complex square root.
//
// Conventions: index 1 is vertical, 2 horizontal. S(p, q) has p the scattered and q the
// incident polarisation: S(1,1) = S_vv, S(2,1) = S_hv, S(1,2) = S_vh, S(2,2) = S_hh, and
// likewise m_vv, m_hv, m_vh, m_hh for M. 4x4 matrices act from the left on the modified
// Stokes vector (I_v, I_h, U, V) = (|E_v|^2, |E_h|^2, 2 Re(E_v E_h*), 2 Im(E_v E_h*)).
//
// All functions are pure. Products are plain sums in single precision over the inner index,
// in increasing order; the three-factor products form the left pair first, D = (A B) C.
#include <type_traits>

#include "common/matrix_types.hpp"

namespace tarven {

// Phase (Stokes) matrix of an amplitude matrix: stokes(S E) = P stokes(E) for every field E.
PhaseMatrix stokes_sub(const AmplitudeMatrix& s);

// S with its cross-polarised elements negated: the amplitude matrix of the particle's mirror
// image in the plane of incidence.
AmplitudeMatrix mirrored(AmplitudeMatrix s);

// The amplitude matrix of the reciprocal path: the transpose of S with both cross-polarised
// elements negated.
AmplitudeMatrix reciprocal(const AmplitudeMatrix& s);

// Extinction matrix of an M matrix: a field obeying dE/ds = M E has a Stokes vector obeying
// dI/ds = -K I. For a lossy medium the diagonal elements are the extinction coefficients.
ExtinctionMatrix kappa_mat_sub(const ForwardAmplitude& m);

// diag(1, 1, -1, -1) A: the phase matrix seen with the scattered wave's horizontal unit
// vector reversed, of the kind of A. `a = flip_stokes(a)` flips in place.
template <class M>
M flip_stokes(const M& a) {
    static_assert(std::is_base_of_v<Mat4, M>, "a real 4x4 matrix");
    M b = a;
    for (int j = 1; j <= 4; ++j) {
        b(3, j) = -a(3, j);
        b(4, j) = -a(4, j);
    }
    return b;
}

// Phase differences (hh - vv, vh - vv, hv - vv) in degrees, in (-180, 180], of a 4x4 matrix.
// For the phase matrix of one amplitude matrix they are the phases of S_hh, S_vh and S_hv
// relative to S_vv. A phase whose two arguments are both zero is 0.
PhaseTriple phase_diff(const Mat4& a);

// Products of complex and mixed matrices (real ones multiply with *). The output is a new
// value, so it never aliases an input.
CMat4 cmatmult2(const CMat4& a, const CMat4& b);                   // A B
CMat4 cmatmult3(const CMat4& a, const CMat4& b, const CMat4& c);   // A B C
CMat4 crmatmult2(const CMat4& a, const Mat4& r);                   // A R
CMat4 crmatmult3(const CMat4& a, const Mat4& r, const CMat4& b);   // A R B
Mat4 re_cmatmult2(const CMat4& a, const CMat4& b);                 // Re(A B)
Mat4 matmult3cr(const CMat4& q, const CMat4& l, const CMat4& qi);  // Re(Q L Qi)

// Ai = A^-1 by LU factorisation with partial pivoting. Returns false, with Ai all zero,
// when A is exactly singular or its inverse is not finite.
[[nodiscard]] bool inverse_mat(const CMat4& a, CMat4& ai);

}  // namespace tarven
