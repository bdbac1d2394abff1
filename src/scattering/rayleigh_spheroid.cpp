/*
 * Computes the scattering amplitudes of a small spheroid as an induced dipole. The semi-axes and
 * volume come first, rayleigh_spheroid then completes the pair of depolarisation integrals, and
 * the matrix function projects the polarisation vectors onto the spheroid's frame and sums one
 * term per axis.
 */
#include "scattering/rayleigh_spheroid.hpp"

#include "scattering/vector_ops.hpp"

namespace tarven {

float spheroid_volume_factor() { return fpow(1.5f, 1.0f / 3.0f); }

float spheroid_volume(float a, float c) {
    const float b = a;
    return 4.0f * pi * a * b * c / 3.0f;
}

RayleighSpheroid rayleigh_spheroid(float a, float c, float volume, float a_along) {
    const float b = a;
    // Neither semi-axis may be zero, because their product divides. For a sphere with a = c = 1
    // and a_along = 2/3 this gives (2 - 2/3) / 2 = 2/3, equal on all axes as it must be.
    return {a, c, volume, (2.0f / (a * b * c) - a_along) / 2.0f, a_along};
}

CMat2 rayleigh_spheroid_scat_mat(const RayleighSpheroid& spheroid, float k0, cfloat eps, float theta_i,
                                 float phi_i, float theta_s, float phi_s, float theta_z, float phi_z) {
    const WaveBasis in = smoothed_wave_basis(theta_i, phi_i);
    const WaveBasis out = smoothed_wave_basis(theta_s, phi_s);
    const ParticleFrame frame = particle_frame(theta_z, phi_z);

    const float a = spheroid.a, b = spheroid.a, c = spheroid.c;
    const cfloat contrast = eps - 1.0f;
    const cfloat vd = (a * b * c / 2.0f) * contrast;
    const cfloat d_across = 1.0f + spheroid.a_across * vd;
    const cfloat d_along = 1.0f + spheroid.a_along * vd;
    // With eps = 1 both denominators are 1 and k is 0, so the matrix comes out as zero.
    const cfloat k = (k0 * k0 / (4.0f * pi)) * spheroid.volume * contrast;

    const Vec3 scattered[3] = {Vec3{}, frame_components(out.v, frame), frame_components(out.h, frame)};
    const Vec3 incident[3] = {Vec3{}, frame_components(in.v, frame), frame_components(in.h, frame)};
    CMat2 s;
    for (int col = 1; col <= 2; ++col) {
        const Vec3& q = incident[col];
        for (int row = 1; row <= 2; ++row) {
            const Vec3& p = scattered[row];
            const cfloat sum = cdiv(cfloat(p(1) * q(1)), d_across) + cdiv(cfloat(p(2) * q(2)), d_across) +
                               cdiv(cfloat(p(3) * q(3)), d_along);
            s(row, col) = k * sum;
        }
    }
    return s;
}

}  // namespace tarven
