// The long thin cylinder against the quasi-static dipole of a thin cylinder built here from
// the field definitions in double precision, and its symmetries.
#include "scattering/long_thin_cylinder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tarven {
namespace {

using cdouble = std::complex<double>;
constexpr double dpi = 3.14159265358979323846;

struct D3 {
    double x, y, z;
};
double dot3(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 k_of(double t, double p) { return {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)}; }
D3 h_of(double p) { return {-std::sin(p), std::cos(p), 0.0}; }
D3 v_of(double t, double p) { return {std::cos(t) * std::cos(p), std::cos(t) * std::sin(p), -std::sin(t)}; }

struct Case {
    double theta_i, phi_i, theta_s, phi_s, theta_c, phi_c;
};

// S(p, q) = k0^2 L F / (16 pi) p . alpha . q: a quarter of the Rayleigh amplitude
// (k0^2 / 4 pi) V (p . alpha . q) of a cylinder of volume V = pi r^2 L, whose polarisability
// per unit volume is eps - 1 along the axis and 2 (eps - 1) / (eps + 1) across it, with the
// array factor F = sin u / u of the phase mismatch u = (k_s - k_i) . c k0 L / 2.
cdouble quasi_static(const Case& c, int p, int q, double d_cm, double l_cm, double k0, cdouble eps) {
    const D3 axis = k_of(c.theta_c, c.phi_c);
    const D3 ps = p == 1 ? v_of(c.theta_s, c.phi_s) : h_of(c.phi_s);
    const D3 qi = q == 1 ? v_of(c.theta_i, c.phi_i) : h_of(c.phi_i);
    const double r = d_cm / 200.0, length = l_cm / 100.0;
    const cdouble axial = eps - 1.0, transverse = 2.0 * (eps - 1.0) / (eps + 1.0);
    const cdouble p_alpha_q =
        transverse * dot3(ps, qi) + (axial - transverse) * dot3(ps, axis) * dot3(qi, axis);
    const double u =
        0.5 * k0 * length * (dot3(k_of(c.theta_s, c.phi_s), axis) - dot3(k_of(c.theta_i, c.phi_i), axis));
    const double sinc = std::fabs(u) > 0.01 ? std::sin(u) / u : 1.0;
    const double volume = dpi * r * r * length;
    return 0.25 * (k0 * k0 / (4.0 * dpi)) * volume * sinc * p_alpha_q;
}

CMat2 model(const Case& c, float d_cm, float l_cm, float k0, cfloat eps) {
    auto f = [](double x) { return static_cast<float>(x); };
    return long_thin_cyl_scatmat(f(c.theta_i), f(c.phi_i), f(c.theta_s), f(c.phi_s), f(c.theta_c), f(c.phi_c),
                                 d_cm, l_cm, k0, eps);
}

const float k0 = static_cast<float>(2.0 * dpi * 1.25e9 / 299790016.0);  // 1.25 GHz
const cfloat eps(18.0f, 6.0f);

TEST(LongThinCylinder, IsAQuarterOfTheQuasiStaticDipoleOfAThinCylinder) {
    const double t = 0.7;
    const Case cases[] = {
        {dpi - t, 0.0, t, dpi, 0.9, 0.4},        // backscatter, tilted axis
        {dpi - t, 0.0, dpi - t, dpi, 1.2, 2.0},  // incident into downward
        {t, 0.0, dpi - t, dpi, 0.3, 0.1},        // upward into downward
        {t, 0.0, t, 0.0, 1.4, 0.6},              // forward: no mismatch
        {0.4, 1.1, 2.2, 4.0, 0.8, 5.5},          // arbitrary bistatic, u of order 1
        {dpi, 0.0, 0.0, dpi, 0.25, 0.2},         // nadir backscatter, near-vertical axis
        {dpi / 2, 0.0, dpi / 2, dpi, 0.0, 0.0},  // vertical axis, horizontal backscatter
    };
    const float d = 0.3f, l = 60.0f;
    for (const Case& c : cases) {
        const CMat2 s = model(c, d, l, k0, eps);
        double scale = 0.0;
        for (int p = 1; p <= 2; ++p)
            for (int q = 1; q <= 2; ++q)
                scale = std::max(scale, std::abs(quasi_static(c, p, q, d, l, k0, eps)));
        ASSERT_GT(scale, 0.0);
        for (int p = 1; p <= 2; ++p) {
            for (int q = 1; q <= 2; ++q) {
                const cdouble expected = quasi_static(c, p, q, d, l, k0, eps);
                const cdouble got(s(p, q).real(), s(p, q).imag());
                EXPECT_LT(std::abs(got - expected), 2e-5 * scale)
                    << "theta_c " << c.theta_c << " S(" << p << "," << q << ") " << got << " vs " << expected;
            }
        }
    }
}

TEST(LongThinCylinder, VerticalCylinderInHorizontalBackscatterIsDiagonal) {
    const Case c{dpi / 2, 0.0, dpi / 2, dpi, 0.0, 0.0};
    const CMat2 s = model(c, 0.4f, 80.0f, k0, eps);
    // k0^2 L / (16 pi) times the axial and transverse polarisabilities per unit length (m^2).
    const double r = 0.002, factor = k0 * k0 * 0.8 / (16.0 * dpi);
    const cdouble axial = dpi * r * r * (cdouble(eps) - 1.0);
    const cdouble transverse = 2.0 * axial / (cdouble(eps) + 1.0);
    EXPECT_LT(std::abs(cdouble(s(1, 1)) - factor * axial), 1e-5 * std::abs(factor * axial));
    EXPECT_LT(std::abs(cdouble(s(2, 2)) + factor * transverse), 1e-5 * std::abs(factor * transverse));
    EXPECT_EQ(s(1, 2), cfloat(0.0f, 0.0f));
    EXPECT_EQ(s(2, 1), cfloat(0.0f, 0.0f));
}

TEST(LongThinCylinder, ReversedPathGivesTheReciprocalMatrix) {
    // Reciprocity: scattering from -k_s into -k_i is the transpose in the reversed bases;
    // reversing a direction keeps v and reverses h.
    const Case c{0.5, 0.3, 2.0, 3.5, 1.0, 0.8};
    const Case reversed{dpi - c.theta_s, c.phi_s + dpi, dpi - c.theta_i, c.phi_i + dpi, c.theta_c, c.phi_c};
    const CMat2 s = model(c, 0.5f, 50.0f, k0, eps), r = model(reversed, 0.5f, 50.0f, k0, eps);
    const float tol = 1e-5f * std::abs(s(1, 1));
    EXPECT_LT(std::abs(r(1, 1) - s(1, 1)), tol);
    EXPECT_LT(std::abs(r(2, 2) - s(2, 2)), tol);
    EXPECT_LT(std::abs(r(1, 2) + s(2, 1)), tol);
    EXPECT_LT(std::abs(r(2, 1) + s(1, 2)), tol);
}

TEST(LongThinCylinder, ScalesWithCrossSectionAndBroadsideLength) {
    const Case broadside{dpi - 0.6, 0.0, 0.6, dpi, dpi / 2 - 0.6, 0.0};  // axis normal to k_i
    const CMat2 s = model(broadside, 0.2f, 40.0f, k0, eps);
    const CMat2 thick = model(broadside, 0.4f, 40.0f, k0, eps);
    const CMat2 lng = model(broadside, 0.2f, 80.0f, k0, eps);
    for (int p = 1; p <= 2; ++p) {
        EXPECT_NEAR(std::abs(thick(p, p) / s(p, p)), 4.0f, 1e-5f);
        EXPECT_NEAR(std::abs(lng(p, p) / s(p, p)), 2.0f, 1e-5f);
    }
}

TEST(LongThinCylinder, RealPermittivityGivesRealAmplitudesAndAxisInThePlaneNoCrossTerms) {
    // The axis in the plane of both directions (azimuth 0 or pi): no depolarisation.
    const Case in_plane{dpi - 0.5, 0.0, 0.9, dpi, 0.7, dpi};
    const CMat2 s = model(in_plane, 0.3f, 60.0f, k0, cfloat(9.0f, 0.0f));
    EXPECT_EQ(s(1, 2), cfloat(0.0f, 0.0f));
    EXPECT_EQ(s(2, 1), cfloat(0.0f, 0.0f));
    const Case tilted{dpi - 0.5, 0.0, 0.9, dpi, 0.7, 1.1};
    const CMat2 t = model(tilted, 0.3f, 60.0f, k0, cfloat(9.0f, 0.0f));
    for (std::size_t e = 0; e < CMat2::size(); ++e) EXPECT_EQ(t.data()[e].imag(), 0.0f);
    EXPECT_NE(t(2, 1), cfloat(0.0f, 0.0f));
}

TEST(LongThinCylinder, ZeroDiameterOrNoContrastScattersNothing) {
    const Case c{dpi - 0.5, 0.0, 0.5, dpi, 0.7, 1.1};
    for (const CMat2& s : {model(c, 0.0f, 60.0f, k0, eps), model(c, 0.3f, 60.0f, k0, cfloat(1.0f, 0.0f))}) {
        for (std::size_t e = 0; e < CMat2::size(); ++e) EXPECT_EQ(std::abs(s.data()[e]), 0.0f);
    }
}

}  // namespace
}  // namespace tarven
