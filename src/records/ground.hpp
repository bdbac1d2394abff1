#pragma once
// Ground records: what the canopy solution sees of the ground.
#include "common/matrix_types.hpp"

namespace tarven {

struct GroundRecords {
    FArray<Mat4, 2> r_ground_mats;        // 1 specular reflection matrix, 2 direct backscatter matrix
    FArray<PhaseTriple, 2> grnd_p_diff;   // phase differences of matrix 1 and matrix 2
    // Kept from the previous call: used as they are when the surface is neither soil nor water.
    cfloat eps_rel{};                     // relative permittivity seen by the reflecting surface
    float theta_loc = 0.0f;               // angle of incidence on the ground (rad)
};

}  // namespace tarven
