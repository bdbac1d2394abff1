#include "scattering/finite_cylinder.hpp"

#include <algorithm>
#include <cmath>

namespace tarven {

namespace {

constexpr float half_pi = pi / 2.0f;
// Incidence within 0.035 rad (2 degrees) of the axis: the scattering cone of the infinite cylinder
// collapses onto the axis there and the model drops the geometry; a cut-off of the model, kept
// as the model defines it.
constexpr float axis_tolerance = 0.035f;  // rad
// |F| below which the geometry is dropped (from the third side lobe of sin X / X on, all of it):
// a cut-off of the model, kept as the model defines it.
constexpr float sinc_cutoff = 0.1f;

float clamped(float x) { return std::clamp(x, -1.0f, 1.0f); }

// A direction cosine clamped to [-1, 1] and passed through arccos and back, which rounds it
// once more the same way for every coefficient of the scattered basis.
float cos_arccos(float x) { return fcos(facos(clamped(x))); }

// a x + b y, component by component.
Vec3 combination(float a, const Vec3& x, float b, const Vec3& y) {
    return vec3(a * x(1) + b * y(1), a * x(2) + b * y(2), a * x(3) + b * y(3));
}

// Polarisation basis aligned with the cylinder: h = c x k, v = h x k, each smoothed; for
// propagation along the axis, the direction's own (h, v).
void cylinder_basis(const Vec3& c, const WaveBasis& d, Vec3& h, Vec3& v) {
    h = smoothed_unit(cross(c, d.k));
    v = smoothed_unit(cross(h, d.k));
    if (dot(h, h) == 0.0f) {
        h = d.h;
        v = d.v;
    }
}

CMat2 real_matrix(float m11, float m12, float m21, float m22) {
    CMat2 m;
    m(1, 1) = m11;
    m(1, 2) = m12;
    m(2, 1) = m21;
    m(2, 2) = m22;
    return m;
}

}  // namespace

float cylinder_length_factor(float u, float k0, float length_m) {
    // The sinc of the whole phase mismatch along the cylinder. Only X = 0 needs a guard (0/0):
    // for |X| below about 4e-4 the quotient rounds to 1 by itself.
    return fsinc(k0 * u * length_m / 2.0f, 0.0f);
}

bool incidence_along_axis(float psi_i) { return std::fabs(std::fabs(psi_i) - half_pi) < axis_tolerance; }

bool length_factor_negligible(float length_factor) { return std::fabs(length_factor) < sinc_cutoff; }

namespace {

// The cone angles psi_i, psi_s and u = sin psi_i + sin psi_s of a geometry, with the axial
// cosine d_i of the incident direction; false (u unset) for incidence along the axis.
bool cone_angles(const WaveBasis& in, const WaveBasis& out, const Vec3& c, CylinderGeometry& g, float& d_i) {
    // Elevations above the plane normal to the axis: of -k_i (towards the source) and of k_s.
    d_i = clamped(dot(in.k, c));
    const float d_s = clamped(dot(out.k, c));
    g.psi_i = half_pi - facos(-d_i);
    g.psi_s = half_pi - facos(d_s);
    if (incidence_along_axis(g.psi_i)) return false;
    g.u = fsin(g.psi_i) + fsin(g.psi_s);
    return true;
}

// The scattering azimuth phi and the basis changes t and p of a geometry off the axis, which do
// not depend on the cylinder's length.
void cone_geometry(const WaveBasis& in, const WaveBasis& out, const ParticleFrame& frame, float d_i,
                   CylinderGeometry& g) {
    // Cylinder frame: x_l, y_l and the axis c.
    const Vec3& x_l = frame.x;
    const Vec3& y_l = frame.y;
    const Vec3& c = frame.z;
    const float sin_psi_i = fsin(g.psi_i), cos_psi_i = fcos(g.psi_i);

    // Forward scattering (the scattered direction is the incident one) shares the incident
    // basis and local direction; they are formed once.
    const bool forward = in.k == out.k && in.h == out.h && in.v == out.v;
    Vec3 h_c, v_c, h_cs, v_cs;
    cylinder_basis(c, in, h_c, v_c);
    if (forward) {
        h_cs = h_c;
        v_cs = v_c;
    } else {
        cylinder_basis(c, out, h_cs, v_cs);
    }

    // Azimuth around the axis between the backward direction and the scattered direction,
    // both projected on the plane normal to the axis.
    const Vec3 k_i_local = smoothed_unit(frame_components(in.k, frame));
    const Vec3 p_i = smoothed_unit(vec3(-k_i_local(1), -k_i_local(2), 0.0f));
    const Vec3 k_s_local = forward ? k_i_local : smoothed_unit(frame_components(out.k, frame));
    // smoothed_unit commutes exactly with a change of sign.
    const Vec3 p_s =
        forward ? vec3(-p_i(1), -p_i(2), 0.0f) : smoothed_unit(vec3(k_s_local(1), k_s_local(2), 0.0f));
    g.phi = facos(clamped(dot(p_s, p_i)));
    if (p_i(1) * p_s(2) - p_i(2) * p_s(1) < 0.0f) g.phi = -g.phi;

    // The direction on the scattering cone with the azimuth of k_s. The sign of its axial
    // component does not reach P beyond rounding: h_cinf is normal to k_inf either way.
    const Vec3 w =
        smoothed_unit(vec3(cos_psi_i * p_s(1), cos_psi_i * p_s(2), d_i > 0.0f ? sin_psi_i : -sin_psi_i));
    const Vec3 k_inf = smoothed_unit(vec3(w(1) * x_l(1) + w(2) * y_l(1) + w(3) * c(1),
                                          w(1) * x_l(2) + w(2) * y_l(2) + w(3) * c(2),
                                          w(1) * x_l(3) + w(2) * y_l(3) + w(3) * c(3)));

    // Cylinder basis on the cone, and the global scattered basis expressed in it.
    const Vec3& h_cinf = h_cs;
    const Vec3 v_cinf = cross(h_cinf, k_inf);
    const Vec3 v_inf = smoothed_unit(
        combination(cos_arccos(dot(out.v, v_cs)), v_cinf, cos_arccos(dot(out.v, h_cs)), h_cinf));
    const Vec3 h_inf = smoothed_unit(
        combination(cos_arccos(dot(out.h, v_cs)), v_cinf, cos_arccos(dot(out.h, h_cs)), h_cinf));

    g.t = real_matrix(dot(in.v, v_c), dot(in.h, v_c), dot(in.v, h_c), dot(in.h, h_c));
    g.p = real_matrix(dot(v_inf, v_cinf), dot(v_inf, h_cinf), dot(h_inf, v_cinf), dot(h_inf, h_cinf));
}

}  // namespace

CylinderGeometry cylinder_geometry(const WaveBasis& in, const WaveBasis& out, const ParticleFrame& frame,
                                   float k0, float length_m) {
    CylinderGeometry g;
    float d_i = 0.0f;
    if (!cone_angles(in, out, frame.z, g, d_i)) return g;
    g.length_factor = cylinder_length_factor(g.u, k0, length_m);
    if (length_factor_negligible(g.length_factor)) return g;
    g.flag = 1;
    cone_geometry(in, out, frame, d_i, g);
    return g;
}

CylinderOrientation cylinder_orientation(const WaveBasis& in, const WaveBasis& out,
                                         const ParticleFrame& frame) {
    CylinderOrientation o;
    float d_i = 0.0f;
    o.off_axis = cone_angles(in, out, frame.z, o.cone, d_i);
    if (o.off_axis) cone_geometry(in, out, frame, d_i, o.cone);
    return o;
}

CylinderGeometry cylinder_geometry(const CylinderOrientation& o, float k0, float length_m) {
    if (!o.off_axis) return o.cone;
    const float length_factor = cylinder_length_factor(o.cone.u, k0, length_m);
    if (length_factor_negligible(length_factor)) {
        // An early exit leaves phi, t and p zero.
        CylinderGeometry dropped;
        dropped.psi_i = o.cone.psi_i;
        dropped.psi_s = o.cone.psi_s;
        dropped.u = o.cone.u;
        dropped.length_factor = length_factor;
        return dropped;
    }
    CylinderGeometry g = o.cone;
    g.length_factor = length_factor;
    g.flag = 1;
    return g;
}

CMat2 amplitude_from_sums(const CylinderGeometry& geometry, const CylinderSums& sums, float length_m) {
    const cfloat i(0.0f, 1.0f);
    CMat2 cyl;
    cyl(1, 1) = sums.s1;
    cyl(1, 2) = i * sums.s3;
    cyl(2, 1) = -i * sums.s3;
    cyl(2, 2) = sums.s2;

    // q = -i L cos psi_s F / (pi cos psi_i), as the quotient (L cos psi_s) / (i pi cos psi_i).
    const cfloat numerator(length_m * fcos(geometry.psi_s), 0.0f);
    const cfloat denominator = cfloat(0.0f, pi) * fcos(geometry.psi_i);
    const cfloat q = cdiv(numerator, denominator) * geometry.length_factor;

    CMat2 s = matrix_product(geometry.p, matrix_product(cyl, geometry.t));
    for (std::size_t e = 0; e < CMat2::size(); ++e) s.data()[e] = q * s.data()[e];
    return s;
}

CylinderGeometry cylinder_geometry(float theta_i, float phi_i, float theta_s, float phi_s, float theta_c,
                                   float phi_c, float k0, float length_m) {
    return cylinder_geometry(cylinder_wave_basis(theta_i, phi_i), cylinder_wave_basis(theta_s, phi_s),
                             particle_frame(theta_c, phi_c), k0, length_m);
}

CylinderScattering resonant_cyl_scat_mat(const CylinderData& cyl, float theta_i, float phi_i, float theta_s,
                                         float phi_s, float theta_c, float phi_c,
                                         CylinderSeriesWorkspace& workspace, Console& console) {
    const WaveBasis in = cylinder_wave_basis(theta_i, phi_i), out = cylinder_wave_basis(theta_s, phi_s);
    return resonant_cyl_scat_mat(cyl, in, out, particle_frame(theta_c, phi_c), workspace, console);
}

CylinderScattering resonant_cyl_scat_mat(const CylinderData& cyl, const WaveBasis& in, const WaveBasis& out,
                                         const ParticleFrame& frame, CylinderSeriesWorkspace& workspace,
                                         Console& console) {
    return resonant_cyl_scat_mat(cyl, cylinder_geometry(in, out, frame, cyl.k0, cyl.length_m), workspace,
                                 console);
}

CylinderScattering resonant_cyl_scat_mat(const CylinderData& cyl, const CylinderGeometry& g,
                                         CylinderSeriesWorkspace& workspace, Console& console) {
    CylinderScattering result;
    if (g.flag == 0) return result;
    const float frequency_hz = cyl.k0 * speed_of_light / (2.0f * pi);
    result.sums = cylinf(frequency_hz, cyl.diameter_cm, cyl.eps, g.psi_i, g.phi, workspace, console);
    result.s = amplitude_from_sums(g, result.sums, cyl.length_m);
    result.flag = 1;
    return result;
}

}  // namespace tarven
