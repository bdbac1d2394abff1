// The Rayleigh needle in its slender limit. Its conformance with the dipole of a dielectric
// spheroid, the invariances, the zero limits and finiteness over the orientation grids are
// tested with the other closed-form particle models in leaf_models_test.cpp.
#include "scattering/needle_rayleigh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

namespace tarven {
namespace {

using cdouble = std::complex<double>;

cdouble widened(cfloat z) { return {z.real(), z.imag()}; }

CMat2 needle_s(float diameter_cm, float length_cm, float k0, cfloat eps, float theta_i, float phi_i,
               float theta_s, float phi_s, float theta_n, float phi_n) {
    return needle_rlgh_elpsd_scat_mat({diameter_cm, length_cm, k0, eps}, theta_i, phi_i, theta_s, phi_s,
                                      theta_n, phi_n);
}

// A needle much longer than its diameter has depolarisation factors L_c -> 0 along its axis and
// L_a -> 1/2 across it: the quasi-static thin cylinder, polarisability per unit volume eps - 1
// along the axis and 2 (eps - 1) / (eps + 1) across. With the model's volume pi r^2 L / 4 (a
// quarter of the cylinder's) the dipole amplitude k0^2 V alpha / (4 pi) is
// (k0^2 L r^2 / 16)(eps - 1) along the axis (r, L in metres) and 2 / (eps + 1) times that across.
// At broadside backscatter the polarisation along the axis sees the axial term and the other
// the transverse one; the scattered h is the reverse of the incident h.
TEST(NeedleRayleigh, LongThinNeedleAtBroadsideIsTheQuasiStaticThinCylinder) {
    struct Needle {
        float diameter_cm, length_cm, k0;
        cfloat eps;
    };
    const Needle needles[] = {
        {0.05f, 50.0f, 26.2f, {30.0f, 10.0f}},
        {0.02f, 40.0f, 41.9f, {15.0f, 4.0f}},
        {0.01f, 35.0f, 12.6f, {25.0f, 9.0f}},  // so slender that its eccentricity rounds to 1
    };
    const float fpi = pi;
    for (const Needle& n : needles) {
        const double r = n.diameter_cm / 200.0, length = n.length_cm / 100.0;
        const cdouble eps(n.eps.real(), n.eps.imag());
        const cdouble axial = double(n.k0) * n.k0 * length * r * r / 16.0 * (eps - 1.0);
        const cdouble transverse = 2.0 / (eps + 1.0) * axial;
        // Vertical needle, horizontal incidence: v along the axis.
        const CMat2 vertical = needle_s(n.diameter_cm, n.length_cm, n.k0, n.eps, 0.5f * fpi, 0.3f, 0.5f * fpi,
                                        0.3f + fpi, 0.0f, 0.0f);
        // Horizontal needle across the plane of incidence, oblique incidence: h along the axis.
        const CMat2 horizontal = needle_s(n.diameter_cm, n.length_cm, n.k0, n.eps, 2.3f, 1.2f, fpi - 2.3f,
                                          1.2f + fpi, 0.5f * fpi, 1.2f + 0.5f * fpi);
        struct Expected {
            const CMat2& s;
            cdouble vv, hh;
            const char* name;
        };
        for (const Expected& e : {Expected{vertical, axial, -transverse, "vertical"},
                                  Expected{horizontal, transverse, -axial, "horizontal"}}) {
            const std::string what = std::string(e.name) + " needle " + std::to_string(n.length_cm) + " cm";
            EXPECT_LE(std::abs(widened(e.s(1, 1)) - e.vv), 1e-4 * std::abs(e.vv)) << what;
            EXPECT_LE(std::abs(widened(e.s(2, 2)) - e.hh), 1e-4 * std::abs(e.hh)) << what;
            EXPECT_LE(std::abs(widened(e.s(2, 1))), 1e-6 * std::abs(axial)) << what;
            EXPECT_LE(std::abs(widened(e.s(1, 2))), 1e-6 * std::abs(axial)) << what;
        }
    }
}

// A needle whose 1 - (a/c)^2 rounds to 1 (length above about 2900 diameters) takes the
// slender-spheroid limit; it joins the eccentricity formula of a slightly less slender needle.
// S is proportional to the length apart from depolarisation changes below 1e-6 here.
TEST(NeedleRayleigh, SlenderLimitJoinsTheEccentricityFormula) {
    struct Geometry {
        float theta_i, phi_i, theta_s, phi_s, theta_n, phi_n;
    };
    const Geometry geometries[] = {
        {2.4f, 0.0f, 0.74159265f, 3.1415927f, 1.2f, 0.9f},
        {2.0f, 0.3f, 1.1f, 2.5f, 1.3f, 4.0f},
        {0.9f, 5.0f, 2.6f, 1.9f, 0.2f, 0.4f},
    };
    const float diameter_cm = 0.01f, k0 = 12.6f;
    const cfloat eps(25.0f, 9.0f);
    for (const Geometry& g : geometries) {
        // 28 cm: the formula; 30 cm: the limit.
        const CMat2 formula =
            needle_s(diameter_cm, 28.0f, k0, eps, g.theta_i, g.phi_i, g.theta_s, g.phi_s, g.theta_n, g.phi_n);
        const CMat2 limit =
            needle_s(diameter_cm, 30.0f, k0, eps, g.theta_i, g.phi_i, g.theta_s, g.phi_s, g.theta_n, g.phi_n);
        double largest = 0.0;
        for (int e = 0; e < 4; ++e) largest = std::max(largest, std::abs(widened(limit.data()[e])));
        for (int e = 0; e < 4; ++e) {
            const cdouble per_cm_formula = widened(formula.data()[e]) / 28.0;
            const cdouble per_cm_limit = widened(limit.data()[e]) / 30.0;
            EXPECT_TRUE(std::isfinite(per_cm_limit.real()) && std::isfinite(per_cm_limit.imag()));
            EXPECT_LE(std::abs(per_cm_formula - per_cm_limit), 1e-5 * largest / 30.0) << "element " << e;
        }
    }
}

}  // namespace
}  // namespace tarven
