#pragma once
// Three-vectors of the particle models: components indexed 1..3 (x, y, z), single precision.
#include "common/farray.hpp"

namespace tarven {

using Vec3 = FArray<float, 3>;

inline Vec3 vec3(float x, float y, float z) {
    Vec3 v;
    v(1) = x;
    v(2) = y;
    v(3) = z;
    return v;
}

// a1 b1 + a2 b2 + a3 b3, summed left to right.
float dot(const Vec3& a, const Vec3& b);

// a x b = (a2 b3 - a3 b2, a3 b1 - a1 b3, a1 b2 - a2 b1).
Vec3 cross(const Vec3& a, const Vec3& b);

// a with every component of magnitude below 1e-5 (strictly) set to zero.
Vec3 checkmag(const Vec3& a);

// Unit vector along a with rounding residues removed: normalise, clear the components below
// 1e-5, normalise again. The zero vector is returned unchanged.
Vec3 vctsmth(const Vec3& a);

// Propagation, horizontal and vertical unit vectors of the direction (theta, phi), as the
// closed-form particle models build them: k = vctsmth(sin theta cos phi, sin theta sin phi,
// cos theta), h = vctsmth(-sin phi, cos phi, 0), v = vctsmth(h x k).
struct WaveBasis {
    Vec3 k, h, v;
};
WaveBasis smoothed_wave_basis(float theta, float phi);

// Frame of a particle whose axis (or normal) points along (theta, phi): x = (cos theta cos phi,
// cos theta sin phi, -sin theta), y = (-sin phi, cos phi, 0), z the axis, each through vctsmth.
struct ParticleFrame {
    Vec3 x, y, z;
};
ParticleFrame particle_frame(float theta, float phi);

// The triple of dot products of a with the frame vectors (the components of a in the frame).
Vec3 frame_components(const Vec3& a, const ParticleFrame& frame);

}  // namespace tarven
