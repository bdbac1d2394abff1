// Empirical backscatter model: co- and cross-polarised backscatter from the rms height in
// wavelengths (ks) and the Fresnel reflectivities, without phase information:
//   sigma_vv = g cos^3(theta) (Gamma_v + Gamma_h) / sqrt(p),   sigma_hh = p sigma_vv,
//   sigma_hv = q sigma_vv,   g = 0.7 [1 - exp(-0.65 ks^1.8)],
//   sqrt(p) = 1 - (2 theta / pi)^(1 / (3 Gamma_0)) exp(-ks),   q = 0.23 sqrt(Gamma_0) [1 - exp(-ks)],
// Gamma_0 the reflectivity at nadir (An empirical model and an inversion technique for radar
// scattering from bare soil surfaces, IEEE Trans. Geosci. Remote Sens. 30(2), 370-381, 1992,
// doi:10.1109/36.134086).
#include "ground/surface_models.hpp"

namespace tarven {

Mat4 empirical_backscatter(cfloat eps_rel, float wavelength, const BackscatterGeometry& g, float s) {
    const float theta = pi - g.thi;
    const float ks = (2.0f * pi / (100.0f * wavelength)) * (100.0f * s);  // both lengths in cm

    const cfloat n = fcsqrt(eps_rel);
    const float gamma0 = fcabs2(cdiv(n - 1.0f, n + 1.0f));  // nadir reflectivity

    const float st = fsin(theta), ct = fcos(theta);
    const cfloat w = fcsqrt(1.0f - cdiv(cfloat(st * st), eps_rel));
    const float gamma_h = fcabs2(cdiv(ct - n * w, ct + n * w));
    const float gamma_v = fcabs2(cdiv(n * ct - w, n * ct + w));

    const float g_factor = 0.7f * (1.0f - fexp(-0.65f * fpow(ks, 1.8f)));
    // As Gamma0 -> 0 the exponent 1/(3 Gamma0) grows without bound and the power of 2 theta/pi,
    // below 1 short of grazing incidence, goes to 0; that limit stands for Gamma0 = 0.
    const float power = gamma0 > 0.0f ? fpow(2.0f * theta / pi, 1.0f / (3.0f * gamma0)) : 0.0f;
    const float sqrt_p = 1.0f - power * fexp(-ks);
    const float p = sqrt_p * sqrt_p;
    const float q = 0.23f * fsqrt(gamma0) * (1.0f - fexp(-ks));

    const float sigma_vv = g_factor * (ct * ct * ct) * (gamma_v + gamma_h) / sqrt_p;
    const float a_vv = fsqrt(sigma_vv / (4.0f * pi));
    const float a_hh = fsqrt(p * sigma_vv / (4.0f * pi));
    const float a_hv = fsqrt(q * sigma_vv / (4.0f * pi));

    CMat4 w_products;
    w_products(1, 1) = a_vv * a_vv;
    w_products(2, 2) = a_hh * a_hh;
    w_products(1, 2) = a_hv * a_hv;
    w_products(2, 1) = a_hv * a_hv;
    w_products(3, 3) = a_vv * a_hh;
    w_products(4, 4) = a_vv * a_hh;
    return mueller_of_w(w_products);
}

}  // namespace tarven
