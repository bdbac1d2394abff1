#pragma once
// Polarimetric matrix types. Index 1 is vertical, 2 horizontal; 4x4 matrices act on the
// modified Stokes vector (I_v, I_h, U, V) from the left; all stored column by column.
#include "common/farray.hpp"
#include "common/numbers.hpp"

namespace tarven {

using Mat4 = FArray2<float, 4, 4>;    // a real 4x4 matrix: reflection and result matrices
using CMat4 = FArray2<cfloat, 4, 4>;  // eigenvector matrices and modal matrices
using CMat2 = FArray2<cfloat, 2, 2>;  // a complex 2x2 matrix
using CVec4 = FArray<cfloat, 4>;      // four eigenvalues

// A kind of matrix: the storage and element access of Base under a type of its own, so that an
// operation meant for one kind refuses another (kappa_mat_sub an amplitude matrix, stokes_sub an
// M matrix). Operations on any matrix of the storage (sums, scaling, products, phase differences)
// take Base; a Base becomes a kind only where it is formed, explicitly.
template <class Base, class Tag>
struct MatrixKind : Base {
    MatrixKind() = default;
    explicit MatrixKind(const Base& b) : Base(b) {}
};

// S(scattered, incident): the scattering amplitude matrix of one particle and geometry.
using AmplitudeMatrix = MatrixKind<CMat2, struct AmplitudeTag>;
// M: the mean forward-scattering amplitude of a medium per unit path, dE/ds = M E.
using ForwardAmplitude = MatrixKind<CMat2, struct ForwardTag>;
// P: the phase (Mueller) matrix of scattering, I_scattered = P I_incident.
using PhaseMatrix = MatrixKind<Mat4, struct PhaseTag>;
// K: the extinction matrix of a medium, dI/ds = -K I.
using ExtinctionMatrix = MatrixKind<Mat4, struct ExtinctionTag>;
// T = exp(-K s): the transmissivity of a path through a medium.
using TransmissivityMatrix = MatrixKind<Mat4, struct TransmissivityTag>;

// A B of real 4x4 matrices of any kind, as matrix_product forms it; A B C is (A B) C.
inline Mat4 operator*(const Mat4& a, const Mat4& b);
// Phase differences (hh - vv, vh - vv, hv - vv) in degrees.
using PhaseTriple = FArray<float, 3>;

// Whether every element of the array is finite.
template <class Array>
bool all_finite(const Array& a) {
    for (std::size_t n = 0; n < a.size(); ++n) {
        if (!finite(a.data()[n])) return false;
    }
    return true;
}

// A B for square matrices: C(j,k) = sum over i = 1..N of A(j,i) B(i,k), each element accumulated
// from zero in increasing i, in the element type of the product.
template <class T, class U, std::size_t N>
auto matrix_product(const FArray2<T, N, N>& a, const FArray2<U, N, N>& b) {
    using V = decltype(T{} * U{});
    FArray2<V, N, N> c;
    for (int k = 1; k <= static_cast<int>(N); ++k) {
        for (int j = 1; j <= static_cast<int>(N); ++j) {
            V sum{};  // in a register: the same additions as into a zeroed element
            for (int i = 1; i <= static_cast<int>(N); ++i) sum += a(j, i) * b(i, k);
            c(j, k) = sum;
        }
    }
    return c;
}

inline Mat4 operator*(const Mat4& a, const Mat4& b) { return matrix_product(a, b); }

}  // namespace tarven
