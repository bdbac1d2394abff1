#pragma once
// Scattering amplitude matrix of one needle short compared with the wavelength, by the
// Rayleigh approximation: a prolate spheroid with its long axis along the needle, semi-axes
// half the length and a quarter of the diameter (each times 1.5^(1/3)), which keeps the
// amplitudes continuous with the long thin cylinder for long needles. (theta_n, phi_n) is
// the needle axis; conventions as for the other particle models. A pure function.
//
// A needle without contrast (eps = 1) or without substance (zero diameter) scatters nothing:
// the zero matrix, the limit of the formulas.
#include "common/matrix_types.hpp"

namespace tarven {

struct NeedleData {
    float diameter_cm = 0.0f;
    float length_cm = 0.0f;
    float k0 = 0.0f;  // free-space wavenumber (rad/m)
    cfloat eps;       // relative permittivity with non-negative imaginary part
};

// Needs a needle longer than half its diameter (the callers check it).
CMat2 needle_rlgh_elpsd_scat_mat(const NeedleData& needle, float theta_i, float phi_i, float theta_s,
                                 float phi_s, float theta_n, float phi_n);

}  // namespace tarven
