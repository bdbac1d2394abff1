// Small perturbation: first-order perturbation theory of a slightly rough dielectric surface
// with a Gaussian height correlation. The surface spectrum is sampled at the difference of
// the horizontal wave vectors (the Bragg wavenumber in backscatter).
#include "ground/surface_models.hpp"

namespace tarven {

float wftn(float kx, float ky, float kxi, float kyi, float l, float s) {
    const float dx = kx - kxi, dy = ky - kyi;
    const float kdp2 = dx * dx + dy * dy;
    return ((s * s) * (l * l) / (4.0f * pi)) * fexp(-kdp2 * (l * l) / 4.0f);
}

SpCoefficients coef_sp(float k1, cfloat k2, const BackscatterGeometry& g, float ls, float s) {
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

    const cfloat c1 = k2_2 - k1_2;
    const cfloat c2 = k1_2 * k2z + k2_2 * k1z;
    const cfloat c3 = k1_2 * k2zi - k2_2 * k1zi;
    const cfloat c4 = k2zi - k1zi;
    const cfloat c5 = k2z + k1z;
    const cfloat c6 = kp - kk1 * cdiv(cfloat(k1_2), k2_2) * k2z * k2zi;

    SpCoefficients coef;
    coef.fpq(1, 1) = cdiv(2.0f * k2_2 * k1zi * c1 * c6, c2 * c3);
    coef.fpq(1, 2) = cdiv(2.0f * k1 * k2z * k1zi * c1 * kk2, c2 * c4);
    coef.fpq(2, 1) = cdiv(-2.0f * k1 * k2zi * k1zi * c1 * kk2, c5 * c3);
    coef.fpq(2, 2) = cdiv(2.0f * k1zi * c1 * kk1, c5 * c4);
    coef.wcor = wftn(k1x, k1y, k1xi, k1yi, ls, s);
    return coef;
}

Mat4 gnd_sp(cfloat eps_rel, float wavelength, const BackscatterGeometry& g, float s, float ls) {
    const float k1 = 2.0f * pi / wavelength;
    const cfloat k2 = k1 * fcsqrt(eps_rel);
    const float cths = fcos(g.ths);
    const SpCoefficients coef = coef_sp(k1, k2, g, ls, s);
    const float f0 = (k1 * k1) * (cths * cths) * coef.wcor;
    return w_to_mm(w_matrix(coef.fpq, f0));
}

}  // namespace tarven
