#pragma once
// Scattering amplitude matrix of a dielectric cylinder thin compared with the wavelength but
// possibly long: the field inside is the quasi-static field of an infinitely long thin
// cylinder (polarisability per unit volume eps - 1 along the axis, 2 (eps - 1) / (eps + 1)
// across it) and the length enters as the sinc factor of the phase mismatch along the axis.
//
// The amplitude carries the factor 0.25 of the model's formula: it is a quarter of the
// Rayleigh dipole amplitude of the same cylinder. Directions are (polar angle from +z,
// azimuth) in radians; element order of S as everywhere (S(1,1) = S_vv, S(2,1) = S_hv,
// S(1,2) = S_vh, S(2,2) = S_hh). A pure function.
#include "common/matrix_types.hpp"

namespace tarven {

// Incident (theta_i, phi_i) and scattered (theta_s, phi_s) propagation directions, axis
// direction (theta_c, phi_c); diameter and length in cm, k0 in rad/m. eps = -1 is a pole of
// the transverse polarisability: the callers must not pass it.
CMat2 long_thin_cyl_scatmat(float theta_i, float phi_i, float theta_s, float phi_s, float theta_c,
                            float phi_c, float diameter_cm, float length_cm, float k0, cfloat eps);

}  // namespace tarven
