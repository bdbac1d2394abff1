#pragma once
// Scattering amplitude matrix of a finite dielectric circular cylinder in the
// infinite-cylinder approximation: the cylinder scatters like an infinitely long one of the
// same radius and permittivity, observed in the direction of its scattering cone closest to
// the requested direction, and its length L enters as the sinc factor of the phase mismatch
// along the axis. Incidence within 0.035 rad of the axis, and directions whose length factor
// is below 0.1 in magnitude, give a zero matrix without evaluating the series.
//
// Directions are (polar angle from +z, azimuth) in radians; k, h, v and the element order of S
// (S(1,1) = S_vv, S(2,1) = S_hv, S(1,2) = S_vh, S(2,2) = S_hh) are the polarimetric
// conventions of the system. Pure functions apart from the series' workspace and console.
#include "common/console.hpp"
#include "common/matrix_types.hpp"
#include "scattering/cylinder_series.hpp"
#include "scattering/vector_ops.hpp"

namespace tarven {

struct CylinderData {
    float diameter_cm = 0.0f;
    float length_m = 0.0f;
    float k0 = 0.0f;  // free-space wavenumber (rad/m)
    cfloat eps;       // relative permittivity as delivered (the series uses |Im eps|)
};

struct CylinderScattering {
    CMat2 s;            // amplitude matrix; zero when flag = 0
    CylinderSums sums;  // the series' sums (s1 TM, s2 TE, s3 cross); zero when it did not run
    int flag = 0;       // 1: computed, 0: set to zero by an early exit
};

// Everything about one geometry the series' result is combined with.
struct CylinderGeometry {
    float psi_i = 0.0f;  // elevation of the direction towards the source above the plane normal to the axis
    float psi_s = 0.0f;  // elevation of the scattered direction above that plane
    float phi = 0.0f;    // scattering azimuth around the axis, from the backward direction
    float u = 0.0f;      // sin psi_i + sin psi_s = (k_s - k_i) . c
    float length_factor = 0.0f;  // F
    int flag = 0;  // 1, or 0 after an early exit, which leaves phi, t, p (and at the axis also u, F) zero
    CMat2 t;       // incident basis change, global (v_i, h_i) to cylinder (v_c, h_c)
    CMat2 p;       // scattered basis change, cylinder basis on the cone to global (v_s, h_s)
};

// F = sin X / X with X = k0 u L / 2, and 1 at X = 0 (no mismatch, or a zero length).
float cylinder_length_factor(float u, float k0, float length_m);

// Incidence within 0.035 rad of the axis or of its reverse (strict).
bool incidence_along_axis(float psi_i);

// The length factor is too small to keep the geometry (|F| < 0.1, strict).
bool length_factor_negligible(float length_factor);

// Cone angles, early exits, scattering azimuth and basis changes of a geometry: from the
// incident and scattered directions (cylinder_wave_basis) and the cylinder frame (z the axis),
// which callers that evaluate many geometries form once; or from the angles of the three.
CylinderGeometry cylinder_geometry(const WaveBasis& in, const WaveBasis& out, const ParticleFrame& frame,
                                   float k0, float length_m);
CylinderGeometry cylinder_geometry(float theta_i, float phi_i, float theta_s, float phi_s, float theta_c,
                                   float phi_c, float k0, float length_m);

// The part of a geometry that does not depend on the cylinder's length or wavenumber: its cone
// angles and, off the axis, the scattering azimuth and basis changes, formed whether or not a
// length factor keeps them. Cylinders of several sizes in one orientation share it.
struct CylinderOrientation {
    CylinderGeometry cone;  // psi_i, psi_s; off the axis also u, phi, t and p (no F, flag 0)
    bool off_axis = false;
};
CylinderOrientation cylinder_orientation(const WaveBasis& in, const WaveBasis& out,
                                         const ParticleFrame& frame);
// The geometry of a cylinder of this length in that orientation: every bit as cylinder_geometry
// gives it from the same directions and frame.
CylinderGeometry cylinder_geometry(const CylinderOrientation& orientation, float k0, float length_m);

// S = q (P (C T)) with C = [[S1, i S3], [-i S3, S2]] and q = -i L cos psi_s F / (pi cos psi_i),
// for a geometry with flag 1.
CMat2 amplitude_from_sums(const CylinderGeometry& geometry, const CylinderSums& sums, float length_m);

// The amplitude matrix for incident direction (theta_i, phi_i), scattered direction
// (theta_s, phi_s) and axis direction (theta_c, phi_c).
CylinderScattering resonant_cyl_scat_mat(const CylinderData& cyl, float theta_i, float phi_i, float theta_s,
                                         float phi_s, float theta_c, float phi_c,
                                         CylinderSeriesWorkspace& workspace, Console& console);
CylinderScattering resonant_cyl_scat_mat(const CylinderData& cyl, const WaveBasis& in, const WaveBasis& out,
                                         const ParticleFrame& frame, CylinderSeriesWorkspace& workspace,
                                         Console& console);
// The same for a geometry already formed (its flag 0 gives the zero matrix).
CylinderScattering resonant_cyl_scat_mat(const CylinderData& cyl, const CylinderGeometry& geometry,
                                         CylinderSeriesWorkspace& workspace, Console& console);

}  // namespace tarven
