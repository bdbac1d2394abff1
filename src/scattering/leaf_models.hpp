#pragma once
// Scattering amplitude matrices of one leaf: by physical optics for a leaf large compared
// with the wavelength (a thin resistive square plate of the disc's area), and by the Rayleigh
// approximation for a small one (an oblate spheroid of the disc's volume, short axis along the
// normal). Directions are (polar angle from +z, azimuth) in radians; (theta_j, phi_j) is the
// leaf normal. Element order of S as everywhere (S(1,1) = S_vv, S(2,1) = S_hv, S(1,2) = S_vh,
// S(2,2) = S_hh). Pure functions.
//
// A leaf without contrast (eps = 1) or without substance (zero thickness) scatters nothing:
// both models return the zero matrix there, the limit of their formulas.
#include "common/matrix_types.hpp"

namespace tarven {

struct LeafData {
    float diameter_cm = 0.0f;
    float thickness_cm = 0.0f;
    float k0 = 0.0f;  // free-space wavenumber (rad/m)
    cfloat eps;       // relative permittivity with non-negative imaginary part
};

// Finite for every incidence that is not horizontal with the plane of incidence normal to the
// leaf's azimuth (theta_i = pi/2 exactly, which no look angle below 90 degrees produces):
// incidence along the normal, in the plane of the leaf and scattering with cos phi' = 0 take
// the limits of the formulas.
CMat2 leaf_phys_optics_scat_mat(const LeafData& leaf, float theta_i, float phi_i, float theta_s, float phi_s,
                                float theta_j, float phi_j);

// Needs a leaf thinner than its diameter (the callers check it).
CMat2 leaf_rlgh_scat_mat(const LeafData& leaf, float theta_i, float phi_i, float theta_s, float phi_s,
                         float theta_j, float phi_j);

}  // namespace tarven
