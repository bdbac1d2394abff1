#pragma once
// Propagation records of a vegetation layer (the crown layer or the trunk layer), per
// direction d: 1 upward, 2 downward.
#include "common/matrix_types.hpp"

namespace tarven {

struct LayerRecords {
    FArray<CMat2, 2> mmats;       // layer M matrix (mmats, mmats_tr)
    FArray<CVec4, 2> eigen;       // eigenvalues of the extinction matrix (1/m)
    FArray<CMat4, 4> qs;          // 1: Q of direction 1, 2: its inverse, 3: Q of direction 2, 4: its inverse
    FArray<Mat4, 2> kappa;        // extinction matrix of the M matrix
    FArray<Mat4, 2> ext;          // transmissivity of the whole layer along the slant path
    FArray<PhaseTriple, 2> prop_p;  // phase differences of ext
};

}  // namespace tarven
