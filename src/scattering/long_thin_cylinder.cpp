#include "scattering/long_thin_cylinder.hpp"

#include <cmath>

#include "scattering/vector_ops.hpp"

namespace tarven {

namespace {

// |u| up to which the length factor is 1 (and at a u that is NaN): within 2e-5 of sin u / u, a
// cut-off of the model, kept as the model defines it.
constexpr float sinc_tolerance = 0.01f;

// b = K a with the symmetric K of the reversed scattered direction k': K11 = -(k2^2 + k3^2),
// K12 = k1 k2, ... On the scattered polarisation vectors K acts as minus the identity, so
// only products of two components of k' enter and its sign does not matter.
FArray<cfloat, 3> dipole_field(const Vec3& k, const FArray<cfloat, 3>& a) {
    const float k11 = -(k(2) * k(2) + k(3) * k(3));
    const float k22 = -(k(1) * k(1) + k(3) * k(3));
    const float k33 = -(k(1) * k(1) + k(2) * k(2));
    const float k12 = k(1) * k(2), k13 = k(1) * k(3), k23 = k(2) * k(3);
    FArray<cfloat, 3> b;
    b(1) = k11 * a(1) + k12 * a(2) + k13 * a(3);
    b(2) = k12 * a(1) + k22 * a(2) + k23 * a(3);
    b(3) = k13 * a(1) + k23 * a(2) + k33 * a(3);
    return b;
}

cfloat projected(const Vec3& p, const FArray<cfloat, 3>& b) {
    return p(1) * b(1) + p(2) * b(2) + p(3) * b(3);
}

}  // namespace

CMat2 long_thin_cyl_scatmat(float theta_i, float phi_i, float theta_s, float phi_s, float theta_c,
                            float phi_c, float diameter_cm, float length_cm, float k0, cfloat eps) {
    const WaveBasis in = smoothed_wave_basis(theta_i, phi_i);
    const WaveBasis out = smoothed_wave_basis(theta_s, phi_s);
    const ParticleFrame frame = particle_frame(theta_c, phi_c);

    // Polarisation vectors in the cylinder frame.
    const Vec3 v_i = frame_components(in.v, frame), h_i = frame_components(in.h, frame);
    const Vec3 v_s = frame_components(out.v, frame), h_s = frame_components(out.h, frame);
    const Vec3 k_reversed = cross(h_s, v_s);

    // Polarisabilities per unit length: cross-section times eps - 1 along the axis, and the
    // quasi-static factor 2 / (eps + 1) across it.
    const float r = diameter_cm / 2.0f;
    const float area = pi * (r * r) / 10000.0f;  // m^2
    const cfloat alpha_z = area * (eps - 1.0f);
    const cfloat alpha_xy = cdiv(2.0f * alpha_z, eps + 1.0f);

    const float u = k0 * 0.5f * (length_cm / 100.0f) * (dot(out.k, frame.z) - dot(in.k, frame.z));
    const float length_factor = fsinc(u, sinc_tolerance, true);
    // -k0^2 L F / (16 pi) with L in metres: a quarter of the dipole amplitude.
    const float m = -(length_factor * 0.25f * k0 * k0 * length_cm) / (pi * 400.0f);

    CMat2 s;
    const Vec3* incident[2] = {&v_i, &h_i};
    for (int q = 1; q <= 2; ++q) {
        const Vec3& e = *incident[q - 1];
        FArray<cfloat, 3> a;
        a(1) = alpha_xy * e(1);
        a(2) = alpha_xy * e(2);
        a(3) = alpha_z * e(3);
        const FArray<cfloat, 3> b = dipole_field(k_reversed, a);
        s(1, q) = m * projected(v_s, b);
        s(2, q) = m * projected(h_s, b);
    }
    return s;
}

}  // namespace tarven
