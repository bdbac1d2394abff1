#pragma once
// The induced dipole of a small dielectric spheroid, shared by the Rayleigh leaf (an oblate
// spheroid) and the Rayleigh needle (a prolate one). A pure function.
#include "common/matrix_types.hpp"

namespace tarven {

// 1.5^(1/3) as the models round it (1.1447142): the factor that turns the sizes of a disc or a
// needle into the semi-axes of the spheroid of the same volume (of a quarter of the volume for
// the needle, whose semi-axes across are a quarter of the diameter).
float spheroid_volume_factor();

// The induced-dipole amplitude shared by the Rayleigh disc and the Rayleigh needle: a spheroid
// with semi-axes a = b across its axis (theta_z, phi_z) and c along it, volume V and
// depolarisation integrals A_a across and A_c along the axis ((a b c / 2) A_j is the
// depolarisation factor of axis j). S(p, q) = K sum_j (p . e_j)(q . e_j) / (1 + A_j vd) over the
// frame of the axis, with vd = (a b c / 2)(eps - 1) and K = (k0^2 / (4 pi)) V (eps - 1).
struct RayleighSpheroid {
    float a = 0.0f;       // semi-axis across the axis (m)
    float c = 0.0f;       // semi-axis along the axis (m)
    float volume = 0.0f;  // m^3
    float a_across = 0.0f;
    float a_along = 0.0f;
};
// 4 pi a b c / 3 with b = a.
float spheroid_volume(float a, float c);
// The spheroid of volume V with the integral A_c along its axis; the one across follows from
// 2 A_a + A_c = 2 / (a b c).
RayleighSpheroid rayleigh_spheroid(float a, float c, float volume, float a_along);
CMat2 rayleigh_spheroid_scat_mat(const RayleighSpheroid& spheroid, float k0, cfloat eps, float theta_i,
                                 float phi_i, float theta_s, float phi_s, float theta_z, float phi_z);

}  // namespace tarven
