/*
 * Builds the direction triads in which the particle models express waves and particle axes, and
 * resolves vectors in them.
 */
#include "scattering/vector_ops.hpp"

#include <cmath>

#include "common/numbers.hpp"

namespace tarven {

WaveBasis smoothed_wave_basis(float theta, float phi) {
    const float st = fsin(theta), ct = fcos(theta), sp = fsin(phi), cp = fcos(phi);
    WaveBasis b;
    b.k = smoothed_unit(vec3(st * cp, st * sp, ct));
    // Depends on phi alone, so h stays defined for a vertical direction, where z x k would vanish.
    b.h = smoothed_unit(vec3(-sp, cp, 0.0f));
    b.v = smoothed_unit(cross(b.h, b.k));
    return b;
}

WaveBasis cylinder_wave_basis(float theta, float phi) {
    const float st = fsin(theta), ct = fcos(theta), sp = fsin(phi), cp = fcos(phi);
    // Here k and v are the raw trigonometric products, so tiny components survive in them; only h
    // is smoothed.
    return {vec3(st * cp, st * sp, ct), smoothed_unit(vec3(-sp, cp, 0.0f)), vec3(ct * cp, ct * sp, -st)};
}

ParticleFrame particle_frame(float theta, float phi) {
    const float st = fsin(theta), ct = fcos(theta), sp = fsin(phi), cp = fcos(phi);
    return {smoothed_unit(vec3(ct * cp, ct * sp, -st)), smoothed_unit(vec3(-sp, cp, 0.0f)),
            smoothed_unit(vec3(st * cp, st * sp, ct))};
}

Vec3 frame_components(const Vec3& a, const ParticleFrame& frame) {
    return vec3(dot(a, frame.x), dot(a, frame.y), dot(a, frame.z));
}

}  // namespace tarven
