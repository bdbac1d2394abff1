// Geometrical optics: Kirchhoff scattering in the stationary-phase limit. Only the surface
// facets normal to the scattering vector q contribute, weighted by the density of their slopes:
//   sigma_pq = pi k1^2 |q|^2 / qz^4 |U_pq|^2 P(-qx / qz, -qy / qz),
// U the polarisation factors of the local Fresnel coefficients at the specular facets and P the
// Gaussian slope density (Microwave Remote Sensing: Active and Passive, vol. II, Addison-Wesley,
// 1982, ch. 12; Theory of Microwave Remote Sensing, Wiley, 1985).
#include <cmath>

#include "ground/surface_models.hpp"

namespace tarven {

PolarisationDots polarisation_dots(const BackscatterGeometry& g) {
    const float d = g.phs - g.phi;
    const float cd = fcos(d), sd = fsin(d);
    const auto [si, ci, ss, cs] = polar_trig(g);
    PolarisationDots dot;
    dot.vins = ci * ss * cd - si * cs;
    dot.vsni = cs * si * cd - ss * ci;
    dot.hins = ss * sd;
    dot.hsni = -si * sd;
    return dot;
}

LocalFresnel local_fresnel(float k1, cfloat k2) { return {cdiv(k1 - k2, k1 + k2), cdiv(k2 - k1, k2 + k1)}; }

float slope_density(float hxs, float hys, float m) {
    return fexp(-(hxs * hxs + hys * hys) / (2.0f * (m * m))) / (2.0f * pi * (m * m));
}

Mat4 geometrical_optics_backscatter(cfloat eps_rel, float wavelength, const BackscatterGeometry& g, float m) {
    // Without slopes the slope density is a delta function: all the power is reflected
    // coherently (the specular matrix) and there is no incoherent backscatter.
    if (!(m > 0.0f)) return Mat4{};

    const auto [k1, qx, qy, qz] = scattering_vector(wavelength, g);
    const cfloat k2 = k1 * fcsqrt(eps_rel);
    const float q = fsqrt(qx * qx + qy * qy + qz * qz);

    // In the backscatter geometry the dot products are rounding-sized, yet d2 never vanishes:
    // sin(phs - phi) is the sine of the single-precision pi, not zero, and the ratios below
    // take their backscatter limits to rounding.
    const PolarisationDots dot = polarisation_dots(g);
    const LocalFresnel r = local_fresnel(k1, k2);
    const float d2 = dot.hsni * dot.hsni + dot.vsni * dot.vsni;
    const float m1p = std::fabs(qz) * q / (qz * k1 * d2);

    CMat2 u;
    u(1, 1) = -m1p * (dot.hsni * dot.hins * r.rper + dot.vsni * dot.vins * r.rpar);
    u(1, 2) = m1p * (dot.hsni * dot.vins * r.rper - dot.vsni * dot.hins * r.rpar);
    u(2, 1) = m1p * (dot.vsni * dot.hins * r.rper - dot.hsni * dot.vins * r.rpar);
    u(2, 2) = -m1p * (dot.vsni * dot.vins * r.rper + dot.hsni * dot.hins * r.rpar);

    // Slopes of the facets that reflect the incident wave into the scattered direction.
    const float hxs = -qx / qz, hys = -qy / qz;
    const float qz2 = qz * qz;
    const float u0 = slope_density(hxs, hys, m) * (k1 * k1) * (q * q) / (4.0f * (qz2 * qz2));
    return mueller_of_w(w_matrix(u, u0));
}

}  // namespace tarven
