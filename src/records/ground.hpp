#pragma once
// Ground records: what the canopy solution sees of the ground.
#include "common/matrix_types.hpp"

namespace tarven {

// The two matrices of the ground, acting on the modified Stokes vector.
struct GroundMatrices {
    Mat4 specular;     // specular reflection
    Mat4 backscatter;  // direct backscatter of the rough surface
    bool operator==(const GroundMatrices&) const = default;
};

// The phase differences of the two matrices.
struct GroundPhases {
    PhaseTriple specular, backscatter;
    bool operator==(const GroundPhases&) const = default;
};

struct GroundRecords {
    GroundMatrices r_ground_mats;
    GroundPhases grnd_p_diff;
    // Kept from the previous call: used as they are when the surface is neither soil nor water.
    cfloat eps_rel{};        // relative permittivity seen by the reflecting surface
    float theta_loc = 0.0f;  // angle of incidence on the ground (rad)
};

}  // namespace tarven
