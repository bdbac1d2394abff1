#pragma once
// Small matrices for the tests.
#include "common/matrix_types.hpp"

namespace tarven::testing {

// The amplitude matrix with S_vv, S_hv, S_vh and S_hh (S(scattered, incident), 1 vertical).
inline CMat2 amplitude_matrix(cfloat vv, cfloat hv, cfloat vh, cfloat hh) {
    CMat2 s;
    s(1, 1) = vv;
    s(2, 1) = hv;
    s(1, 2) = vh;
    s(2, 2) = hh;
    return s;
}

}  // namespace tarven::testing
