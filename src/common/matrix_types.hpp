#pragma once
// Polarimetric matrix types. Index 1 is vertical, 2 horizontal; 4x4 matrices act on the
// modified Stokes vector (I_v, I_h, U, V) from the left; all stored column by column.
#include "common/farray.hpp"
#include "common/numbers.hpp"

namespace tarven {

using Mat4 = FArray2<float, 4, 4>;    // phase, extinction, transmissivity, result matrices
using CMat4 = FArray2<cfloat, 4, 4>;  // eigenvector matrices and modal matrices
using CMat2 = FArray2<cfloat, 2, 2>;  // scattering amplitude S(scattered, incident) or M matrix
using CVec4 = FArray<cfloat, 4>;      // four eigenvalues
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
    FArray2<decltype(T{} * U{}), N, N> c;  // zero-initialised
    for (int k = 1; k <= static_cast<int>(N); ++k)
        for (int j = 1; j <= static_cast<int>(N); ++j)
            for (int i = 1; i <= static_cast<int>(N); ++i) c(j, k) += a(j, i) * b(i, k);
    return c;
}

}  // namespace tarven
