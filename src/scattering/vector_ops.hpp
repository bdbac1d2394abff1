#pragma once
// Three-vectors of the particle models: components indexed 1..3 (x, y, z), single precision.
#include <cmath>

#include "common/farray.hpp"
#include "common/numbers.hpp"

namespace tarven {

using Vec3 = FArray<float, 3>;

inline Vec3 vec3(float x, float y, float z) {
    Vec3 v;
    v(1) = x;
    v(2) = y;
    v(3) = z;
    return v;
}

// The small vector operations are inline: every particle model calls them per orientation.

// a1 b1 + a2 b2 + a3 b3, summed left to right.
inline float dot(const Vec3& a, const Vec3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }

// a x b = (a2 b3 - a3 b2, a3 b1 - a1 b3, a1 b2 - a2 b1).
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return vec3(a(2) * b(3) - a(3) * b(2), a(3) * b(1) - a(1) * b(3), a(1) * b(2) - a(2) * b(1));
}

// a with every component of magnitude below 1e-5 (strictly) set to zero.
inline Vec3 cleared_residues(const Vec3& a) {
    // Rounding residues of a unit vector's components (a few single-precision units of 1e-7,
    // grown by the products that formed them); a cut-off of the model, kept as it defines it.
    constexpr float tiny_component = 1e-5f;
    Vec3 b = a;
    for (int j = 1; j <= 3; ++j) {
        if (std::fabs(a(j)) < tiny_component) b(j) = 0.0f;
    }
    return b;
}

// Unit vector along a with rounding residues removed: normalise, clear the components below
// 1e-5, normalise again. The zero vector is returned unchanged.
inline Vec3 smoothed_unit(const Vec3& a) {
    const auto divided = [](const Vec3& v, float m) { return vec3(v(1) / m, v(2) / m, v(3) / m); };
    // The single-precision root equals fsqrt's (a double root rounded to single is correctly
    // rounded in single).
    const float m = std::sqrt(dot(a, a));
    if (m == 0.0f) return a;
    // A unit vector keeps a component of at least 1/sqrt(3), so the second norm is non-zero.
    const Vec3 cleared = cleared_residues(divided(a, m));
    return divided(cleared, std::sqrt(dot(cleared, cleared)));
}

// Propagation k, horizontal h and vertical v unit vectors of a wave along (theta, phi).
struct WaveBasis {
    Vec3 k, h, v;
};
// As the closed-form particle models build it: k = smoothed_unit(sin theta cos phi, sin theta sin phi,
// cos theta), h = smoothed_unit(-sin phi, cos phi, 0), v = smoothed_unit(h x k).
WaveBasis smoothed_wave_basis(float theta, float phi);
// As the finite cylinder model builds it: k = (sin theta cos phi, sin theta sin phi, cos theta),
// h = smoothed_unit(-sin phi, cos phi, 0), v = (cos theta cos phi, cos theta sin phi, -sin theta).
WaveBasis cylinder_wave_basis(float theta, float phi);

// Frame of a particle whose axis (or normal) points along (theta, phi): x = (cos theta cos phi,
// cos theta sin phi, -sin theta), y = (-sin phi, cos phi, 0), z the axis, each through smoothed_unit.
struct ParticleFrame {
    Vec3 x, y, z;
};
ParticleFrame particle_frame(float theta, float phi);

// The triple of dot products of a with the frame vectors (the components of a in the frame).
Vec3 frame_components(const Vec3& a, const ParticleFrame& frame);

}  // namespace tarven
