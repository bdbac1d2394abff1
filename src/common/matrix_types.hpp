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

}  // namespace tarven
