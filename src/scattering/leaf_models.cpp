#include "scattering/leaf_models.hpp"

#include <cmath>

#include "scattering/rayleigh_spheroid.hpp"

namespace tarven {

namespace {

// |u| at or below which sin u / u is taken as 1: there 1 - u^2 / 6 differs from 1 by less than
// 2e-9, below single precision, and u = 0 (0/0) is covered.
constexpr float sinc_tolerance = 1e-4f;

// Incidence closer to the normal than 1 - (cos beta cos phi)^2 = 1e-4 (about 0.6 degrees): there
// the rounding of the square near 1 would dominate that difference (and may make it negative),
// so P^2 = 1 / (1 - cb^2) is not formed and the reflection terms take their closed limit form.
constexpr float near_normal_threshold = 1e-4f;

}  // namespace

// Physical optics of a thin dielectric plate taken as a resistive sheet of resistivity
// R = i / (k0 tau (eps - 1)) (Measuring and modeling the backscattering cross section of a leaf,
// Radio Sci. 22(6), 1109-1116, 1987, doi:10.1029/RS022i006p01109): the square
// plate of the disc's area, of side a, reflects the field parallel to it with
// Gamma_e = 1 / (1 + 2R cos phi1) and the magnetic field with Gamma_h = cos phi1 / (cos phi1 + 2R),
// phi1 the local angle of incidence, and S = -(i k0 a^2 / (2 pi)) F(u) F(v) (the reflection terms
// g1, g2 in the plate's local angles), F(x) = sin x / x of the phase mismatches
// u = k0 a (sin phi - sin phi') / 2 and v = k0 a (sin beta cos phi - sin beta' cos phi') / 2.
CMat2 leaf_phys_optics_scat_mat(const LeafData& leaf, float theta_i, float phi_i, float theta_s, float phi_s,
                                float theta_j, float phi_j) {
    const float k0 = leaf.k0;
    const float tau = leaf.thickness_cm / 100.0f;
    const float side = (fsqrt(pi) * 0.5f * leaf.diameter_cm) / 100.0f;  // square of the disc's area

    // Sheet impedance R = i / (k0 tau (eps - 1)). Without contrast or substance R is infinite,
    // both reflection coefficients vanish and so does S.
    const cfloat r_denominator = k0 * tau * (leaf.eps - 1.0f);
    if (r_denominator == cfloat(0.0f)) return CMat2{};
    const cfloat r = cdiv(cfloat(0.0f, 1.0f), r_denominator);

    // Face the normal towards the incident wave.
    float cos_phi1 = -(fcos(theta_j) * fcos(theta_i) + fsin(theta_j) * fsin(theta_i) * fcos(phi_j - phi_i));
    if (cos_phi1 < 0.0f) {
        theta_j = pi - theta_j;
        phi_j = pi + phi_j;
        cos_phi1 = -cos_phi1;
    }

    const float st_i = fsin(theta_i), ct_i = fcos(theta_i);
    const float st_j = fsin(theta_j), ct_j = fcos(theta_j);
    const float st_s = fsin(theta_s), ct_s = fcos(theta_s);
    const float s_ij = fsin(phi_i - phi_j), c_ij = fcos(phi_i - phi_j);
    const float s_sj = fsin(phi_s - phi_j), c_sj = fcos(phi_s - phi_j);

    // Local angles of the incident and scattered directions. Q is infinite only for horizontal
    // incidence (theta_i = pi/2) in the plane normal to the leaf's azimuth, which no look angle
    // below 90 degrees produces.
    const float w = -st_i * s_ij;
    const float q = 1.0f / fsqrt(1.0f - w * w);
    const float cos_beta = q * cos_phi1;
    const float sin_beta = q * (ct_i * st_j - ct_j * st_i * c_ij);
    const float sin_phi = st_i * s_ij;
    const float cos_phi = fsqrt(1.0f - sin_phi * sin_phi);
    const float sin_phi_s = st_s * s_sj;
    const float cos_phi_s = fsqrt(1.0f - sin_phi_s * sin_phi_s);
    // sin beta' is used only times cos phi'; at cos phi' = 0 that product is its numerator.
    const float sin_beta_s_numerator = ct_s * st_j - ct_j * st_s * c_sj;
    const float sin_beta_s_cos_phi_s =
        cos_phi_s == 0.0f ? sin_beta_s_numerator : (sin_beta_s_numerator / cos_phi_s) * cos_phi_s;
    const float cb = cos_beta * cos_phi;  // = cos phi1 up to rounding
    const bool near_normal = 1.0f - cb * cb < near_normal_threshold;

    // Reflection coefficients of the sheet (magnetic and electric field parallel to it). In the
    // plane of the leaf Gamma_h = cos phi1 / (cos phi1 + 2R) tends to 0.
    const cfloat gamma_h = cos_phi1 == 0.0f ? cfloat(0.0f) : cdiv(cfloat(1.0f), 1.0f + 2.0f * r / cos_phi1);
    const cfloat gamma_e = cdiv(cfloat(1.0f), 1.0f + 2.0f * r * cos_phi1);

    const float u = (sin_phi - sin_phi_s) * k0 * 0.5f * side;
    const float v = (sin_beta * cos_phi - sin_beta_s_cos_phi_s) * k0 * 0.5f * side;

    // C = -(i k0 a b F_v F_u P P) / (2 pi) and the reflection terms g1, g2. Near the normal P^2
    // is left out of C and carried by g1, g2 in their limit form: with c = cos phi1 = cb,
    // Gamma_h - Gamma_e = -2R (1 - c^2) / Dn, Dn = (c + 2R)(1 + 2Rc), so P^2 g1 = -2R cb / Dn and
    // P^2 g2 = Gamma_e - 2R / Dn.
    cfloat common =
        cfloat(0.0f, 1.0f) * k0 * side * side * fsinc(v, sinc_tolerance) * fsinc(u, sinc_tolerance);
    cfloat g1, g2;
    if (near_normal) {
        const cfloat dn = (cos_phi1 + 2.0f * r) * (1.0f + 2.0f * r * cos_phi1);
        g1 = cdiv(-2.0f * r * cb, dn);
        g2 = gamma_e - cdiv(2.0f * r, dn);
    } else {
        const float p = 1.0f / fsqrt(1.0f - cb * cb);
        common = common * p * p;
        g1 = (gamma_h - gamma_e) * cb;
        g2 = gamma_h - gamma_e * (cb * cb);
    }
    common = cdiv(-common, cfloat(2.0f * pi, 0.0f));

    const float a1 = st_j * st_i + c_ij * ct_i * ct_j;
    const float a2 = st_s * st_j + c_sj * ct_s * ct_j;
    const float g = ct_s * s_sj;
    const float e = -ct_j * s_sj;
    const float h = s_ij * c_sj;

    const auto element = [&](float w1, float w2) { return common * (w1 * g1 + w2 * g2); };
    CMat2 s;
    s(1, 1) = element(a1 * a2 + ct_i * s_ij * g, c_ij * a2 + ct_j * s_ij * g);
    s(2, 1) = element(a1 * e + ct_i * h, c_ij * e + ct_j * h);
    s(1, 2) = element(c_ij * g - ct_j * s_ij * a2, a1 * g - ct_i * s_ij * a2);
    s(2, 2) = element(c_ij * c_sj - ct_j * s_ij * e, a1 * c_sj - ct_i * s_ij * e);
    return s;
}

CMat2 leaf_rlgh_scat_mat(const LeafData& leaf, float theta_i, float phi_i, float theta_s, float phi_s,
                         float theta_j, float phi_j) {
    // Oblate spheroid of the disc's volume: c along the normal, a = b in the leaf plane (m).
    const float f = spheroid_volume_factor();
    const float c = (leaf.thickness_cm / 200.0f) * f;
    const float a = (leaf.diameter_cm / 200.0f) * f;
    const float volume = spheroid_volume(a, c);
    // A leaf without volume (zero thickness) scatters nothing; its depolarisation integrals
    // would be infinite.
    if (volume == 0.0f) return CMat2{};

    // Depolarisation integrals. A leaf not thinner than its diameter (D <= 0) is refused by the
    // callers.
    const float d = a * a - c * c;
    const float tt = fsqrt(d) / c;
    const float a_along = (tt - fatan(tt)) * (2.0f / fpow(d, 1.5f));
    return rayleigh_spheroid_scat_mat(rayleigh_spheroid(a, c, volume, a_along), leaf.k0, leaf.eps, theta_i,
                                      phi_i, theta_s, phi_s, theta_j, phi_j);
}

}  // namespace tarven
