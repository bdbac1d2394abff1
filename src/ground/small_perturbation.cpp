// Small perturbation: first-order perturbation theory of a slightly rough dielectric surface
// with a Gaussian height correlation. The surface spectrum is sampled at the difference of
// the horizontal wave vectors (the Bragg wavenumber in backscatter).
#include "ground/surface_models.hpp"

namespace tarven {

// W(k - ki) = s^2 l^2 / (4 pi) exp(-|k - ki|^2 l^2 / 4), the spectrum of a Gaussian height
// correlation s^2 exp(-r^2 / l^2).
float gaussian_roughness_spectrum(float kx, float ky, float kxi, float kyi, float l, float s) {
    const float dx = kx - kxi, dy = ky - kyi;
    const float kdp2 = dx * dx + dy * dy;
    return ((s * s) * (l * l) / (4.0f * pi)) * fexp(-kdp2 * (l * l) / 4.0f);
}

SpCoefficients small_perturbation_coefficients(float k1, cfloat k2, const BackscatterGeometry& g, float ls,
                                               float s) {
    const auto [si, ci, ss, cs] = polar_trig(g);
    const cfloat k2_2 = k2 * k2;
    const float k1_2 = k1 * k1;

    const float k1xi = k1 * si * fcos(g.phi), k1yi = k1 * si * fsin(g.phi), k1zi = k1 * ci;
    const float k1x = k1 * ss * fcos(g.phs), k1y = k1 * ss * fsin(g.phs), k1z = k1 * cs;
    const float k1pi = k1 * si, k1p = k1 * ss;
    const cfloat k2zi = fcsqrt(k2_2 - k1pi * k1pi);
    const cfloat k2z = fcsqrt(k2_2 - k1p * k1p);

    // Cosine and sine of the azimuth difference. At normal incidence the horizontal wave
    // vectors vanish and the quotients are 0/0; their limit is the cosine and sine of phs - phi.
    float kk1, kk2;
    const float kp = k1p * k1pi;
    if (kp != 0.0f) {
        kk1 = (k1x * k1xi + k1y * k1yi) / kp;
        kk2 = (k1y * k1xi - k1x * k1yi) / kp;
    } else {
        const float d = g.phs - g.phi;
        kk1 = fcos(d);
        kk2 = fsin(d);
    }

    // The first-order amplitudes, with k1z, k2z the vertical wavenumbers of the scattered wave in
    // air and ground, k1zi, k2zi those of the incident wave (k1zi < 0 downward), k1p, k1pi the
    // horizontal ones, and cos, sin of the azimuth difference (kk1, kk2):
    //   f_vv =  2 k2^2 k1zi (k2^2 - k1^2) [k1p k1pi - kk1 (k1^2 / k2^2) k2z k2zi]
    //           / [(k1^2 k2z + k2^2 k1z) (k1^2 k2zi - k2^2 k1zi)]
    //   f_vh =  2 k1 k2z k1zi (k2^2 - k1^2) kk2 / [(k1^2 k2z + k2^2 k1z) (k2zi - k1zi)]
    //   f_hv = -2 k1 k2zi k1zi (k2^2 - k1^2) kk2 / [(k2z + k1z) (k1^2 k2zi - k2^2 k1zi)]
    //   f_hh =  2 k1zi (k2^2 - k1^2) kk1 / [(k2z + k1z) (k2zi - k1zi)]
    // (Reflection of electromagnetic waves from slightly rough surfaces, Comm. Pure Appl. Math.
    // 4(2-3), 351-378, 1951, doi:10.1002/cpa.3160040206; in the form of Theory of Microwave Remote
    // Sensing, Wiley, 1985, and of Microwave Remote Sensing: Active and Passive, vol. II,
    // Addison-Wesley, 1982, ch. 12.)
    const cfloat contrast = k2_2 - k1_2;                  // (eps - 1) k1^2
    const cfloat tm_scattered = k1_2 * k2z + k2_2 * k1z;  // TM denominators
    const cfloat tm_incident = k1_2 * k2zi - k2_2 * k1zi;
    const cfloat te_incident = k2zi - k1zi;  // TE denominators
    const cfloat te_scattered = k2z + k1z;
    const cfloat tm_numerator = kp - kk1 * cdiv(cfloat(k1_2), k2_2) * k2z * k2zi;

    SpCoefficients coef;
    coef.fpq(1, 1) = cdiv(2.0f * k2_2 * k1zi * contrast * tm_numerator, tm_scattered * tm_incident);
    coef.fpq(1, 2) = cdiv(2.0f * k1 * k2z * k1zi * contrast * kk2, tm_scattered * te_incident);
    coef.fpq(2, 1) = cdiv(-2.0f * k1 * k2zi * k1zi * contrast * kk2, te_scattered * tm_incident);
    coef.fpq(2, 2) = cdiv(2.0f * k1zi * contrast * kk1, te_scattered * te_incident);
    coef.wcor = gaussian_roughness_spectrum(k1x, k1y, k1xi, k1yi, ls, s);
    return coef;
}

// sigma_pq / (4 pi) = k1^2 cos^2(ths) W(k - ki) |f_pq|^2, as the products W of the amplitudes.
Mat4 small_perturbation_backscatter(cfloat eps_rel, float wavelength, const BackscatterGeometry& g, float s,
                                    float ls) {
    const float k1 = 2.0f * pi / wavelength;
    const cfloat k2 = k1 * fcsqrt(eps_rel);
    const float cths = fcos(g.ths);
    const SpCoefficients coef = small_perturbation_coefficients(k1, k2, g, ls, s);
    const float f0 = (k1 * k1) * (cths * cths) * coef.wcor;
    return mueller_of_w(w_matrix(coef.fpq, f0));
}

}  // namespace tarven
