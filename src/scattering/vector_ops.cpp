#include "scattering/vector_ops.hpp"

#include <cmath>

#include "common/numbers.hpp"

namespace tarven {

namespace {

constexpr float tiny_component = 1e-5f;

Vec3 divided(const Vec3& a, float m) { return vec3(a(1) / m, a(2) / m, a(3) / m); }

float magnitude(const Vec3& a) { return fsqrt(dot(a, a)); }

}  // namespace

float dot(const Vec3& a, const Vec3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }

Vec3 cross(const Vec3& a, const Vec3& b) {
    return vec3(a(2) * b(3) - a(3) * b(2), a(3) * b(1) - a(1) * b(3), a(1) * b(2) - a(2) * b(1));
}

Vec3 checkmag(const Vec3& a) {
    Vec3 b = a;
    for (int j = 1; j <= 3; ++j) {
        if (std::fabs(a(j)) < tiny_component) b(j) = 0.0f;
    }
    return b;
}

Vec3 vctsmth(const Vec3& a) {
    const float m = magnitude(a);
    if (m == 0.0f) return a;
    // A unit vector keeps a component of at least 1/sqrt(3), so the second norm is non-zero.
    const Vec3 cleared = checkmag(divided(a, m));
    return divided(cleared, magnitude(cleared));
}

WaveBasis smoothed_wave_basis(float theta, float phi) {
    const float st = fsin(theta), ct = fcos(theta), sp = fsin(phi), cp = fcos(phi);
    WaveBasis b;
    b.k = vctsmth(vec3(st * cp, st * sp, ct));
    b.h = vctsmth(vec3(-sp, cp, 0.0f));
    b.v = vctsmth(cross(b.h, b.k));
    return b;
}

ParticleFrame particle_frame(float theta, float phi) {
    const float st = fsin(theta), ct = fcos(theta), sp = fsin(phi), cp = fcos(phi);
    return {vctsmth(vec3(ct * cp, ct * sp, -st)), vctsmth(vec3(-sp, cp, 0.0f)), vctsmth(vec3(st * cp, st * sp, ct))};
}

Vec3 frame_components(const Vec3& a, const ParticleFrame& frame) {
    return vec3(dot(a, frame.x), dot(a, frame.y), dot(a, frame.z));
}

}  // namespace tarven
