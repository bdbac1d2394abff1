// Rough-surface backscatter models. Expected values come from the models' closed forms in
// double precision; expected polarimetric matrices are built from the Stokes definition
// (I_v, I_h, U, V) = (|E_v|^2, |E_h|^2, 2 Re(E_v E_h*), 2 Im(E_v E_h*)) applied to fields.
#include "ground/surface_models.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tarven {
namespace {

using cd = std::complex<double>;
using Stokes = std::array<double, 4>;
using Matrix = std::array<std::array<double, 4>, 4>;  // [row][column], 0-based
constexpr double pi_d = 3.14159265358979323846;

Stokes stokes(cd ev, cd eh) {
    const cd cross = ev * std::conj(eh);
    return {std::norm(ev), std::norm(eh), 2.0 * cross.real(), 2.0 * cross.imag()};
}

// Modified Mueller matrix of the amplitude matrix (f11, f12; f21, f22), read off the Stokes
// vectors of the fields it scatters from four probe fields.
Matrix mueller(cd f11, cd f12, cd f21, cd f22) {
    const auto scattered = [&](cd ev, cd eh) { return stokes(f11 * ev + f12 * eh, f21 * ev + f22 * eh); };
    const Stokes v = scattered(1.0, 0.0);            // incident (1, 0, 0, 0)
    const Stokes h = scattered(0.0, 1.0);            // incident (0, 1, 0, 0)
    const Stokes u = scattered(1.0, 1.0);            // incident (1, 1, 2, 0)
    const Stokes c = scattered(1.0, cd(0.0, -1.0));  // incident (1, 1, 0, 2)
    Matrix m{};
    for (int i = 0; i < 4; ++i) {
        m[i][0] = v[i];
        m[i][1] = h[i];
        m[i][2] = (u[i] - v[i] - h[i]) / 2.0;
        m[i][3] = (c[i] - v[i] - h[i]) / 2.0;
    }
    return m;
}

// What mueller_of_w returns for backscatter with amplitudes diag(f_vv, f_hh): the Mueller matrix
// of the conjugate amplitudes (see WToMm.IsTheMuellerMatrixOfTheConjugateAmplitudes).
Matrix expected_mm(double scale, cd f_vv, cd f_hh) {
    Matrix m = mueller(std::conj(f_vv), 0.0, 0.0, std::conj(f_hh));
    for (auto& row : m)
        for (double& x : row) x *= scale;
    return m;
}

double largest(const Matrix& m) {
    double big = 0.0;
    for (const auto& row : m)
        for (double x : row) big = std::max(big, std::fabs(x));
    return big;
}

// Every element within `relative` of the largest expected element.
void expect_matrix_near(const Mat4& got, const Matrix& want, double relative) {
    const double tolerance = relative * largest(want);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            EXPECT_NEAR(got(i, j), want[i - 1][j - 1], tolerance) << "element (" << i << "," << j << ")";
}

void expect_all_zero(const Mat4& m) {
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(m(i, j), 0.0f) << "element (" << i << "," << j << ")";
}

float radians(float degrees) { return degrees * pi / 180.0f; }
BackscatterGeometry backscatter(float theta) { return {pi - theta, 0.0f, theta, pi}; }
SurfaceStatistics statistics(float s, float ls) { return {s, ls, s == 0.0f ? 0.0f : fsqrt(2.0f) * s / ls}; }

struct ModelRun {
    Mat4 m;
    std::string console;
};
ModelRun run(int code, cfloat eps, float wavelength, float theta_degrees, float s, float ls) {
    std::ostringstream out;
    Console console(out);
    const Mat4 m = rough_surface_backscatter(code, eps, wavelength, backscatter(radians(theta_degrees)),
                                             statistics(s, ls), console);
    return {m, out.str()};
}

// Horizontal and vertical Fresnel coefficients at incidence theta.
cd fresnel_h(cd eps, double theta) {
    const cd w = std::sqrt(eps - std::sin(theta) * std::sin(theta));
    return (std::cos(theta) - w) / (std::cos(theta) + w);
}
cd fresnel_v(cd eps, double theta) {
    const cd w = std::sqrt(eps - std::sin(theta) * std::sin(theta));
    return (eps * std::cos(theta) - w) / (eps * std::cos(theta) + w);
}

// ------------------------------------------------------------------------------------------

TEST(WToMm, WMatrixFollowsThePairOrder) {
    CMat2 f;
    f(1, 1) = {1.0f, 2.0f};
    f(2, 1) = {-0.5f, 0.25f};
    f(1, 2) = {3.0f, -1.0f};
    f(2, 2) = {0.75f, 1.5f};
    const CMat4 w = w_matrix(f, 2.0f);
    EXPECT_EQ(w(1, 3), 2.0f * f(1, 2) * std::conj(f(1, 1)));
    EXPECT_EQ(w(3, 3), 2.0f * f(2, 2) * std::conj(f(1, 1)));
    EXPECT_EQ(w(4, 3), 2.0f * f(1, 2) * std::conj(f(2, 1)));
    EXPECT_EQ(w(2, 4), 2.0f * f(2, 1) * std::conj(f(2, 2)));
}

// V maps the coherency vector (E_v E_v*, E_h E_h*, E_h E_v*, E_v E_h*) to (I_v, I_h, U, -V):
// the conversion yields the Mueller matrix of conj(f), i.e. that of f with V reversed.
TEST(WToMm, IsTheMuellerMatrixOfTheConjugateAmplitudes) {
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const auto draw = [&] { return cfloat(uniform(random), uniform(random)); };
    for (int trial = 0; trial < 20; ++trial) {
        CMat2 f;
        f(1, 1) = draw();
        f(2, 1) = draw();
        f(1, 2) = draw();
        f(2, 2) = draw();
        const Mat4 m = mueller_of_w(w_matrix(f, 1.0f));
        const auto amp = [&](int p, int q) { return std::conj(cd(f(p, q))); };
        for (int field = 0; field < 5; ++field) {
            const cd ev = cd(draw()), eh = cd(draw());
            const Stokes in = stokes(ev, eh);
            const Stokes out = stokes(amp(1, 1) * ev + amp(1, 2) * eh, amp(2, 1) * ev + amp(2, 2) * eh);
            for (int i = 1; i <= 4; ++i) {
                double predicted = 0.0;
                for (int j = 1; j <= 4; ++j) predicted += m(i, j) * in[j - 1];
                EXPECT_NEAR(predicted, out[i - 1], 1e-5) << "trial " << trial << " row " << i;
            }
        }
    }
}

// ------------------------------------------------------------------------------------------

TEST(SurfaceModels, ImproperCodeWritesItsLineAndGivesZero) {
    for (int code : {0, 5, -1}) {
        const ModelRun r = run(code, {15.0f, 3.0f}, 0.24f, 30.0f, 0.01f, 0.1f);
        EXPECT_EQ(r.console, "IMPROPER MODEL TYPE\n") << "code " << code;
        expect_all_zero(r.m);
    }
}

TEST(SurfaceModels, FlatSurfaceHasNoBackscatter) {
    for (int code : {geometrical_optics, physical_optics, small_perturbation, empirical_model})
        for (float theta : {0.0f, 30.0f})
            for (float ls : {0.1f, 0.0f}) {
                SCOPED_TRACE(testing::Message() << "code " << code << " theta " << theta << " ls " << ls);
                const ModelRun r = run(code, {15.0f, 3.0f}, 0.06f, theta, 0.0f, ls);
                expect_all_zero(r.m);
                EXPECT_EQ(r.console, "");
            }
}

// Every model, over the ranges a deck can hold, gives finite numbers.
TEST(SurfaceModels, FiniteOverTheRangeOfInputs) {
    const cfloat permittivities[] = {{1.0f, 0.0f}, {3.2f, 0.1f}, {15.0f, 3.0f}, {70.0f, 35.0f}};
    for (int code : {geometrical_optics, physical_optics, small_perturbation, empirical_model})
        for (cfloat eps : permittivities)
            for (float wavelength : {0.3f, 0.03f})
                for (float theta : {0.0f, 10.0f, 30.0f, 50.0f, 80.0f})
                    for (float s : {0.0f, 1e-8f, 0.01f, 0.05f, 0.5f, 10.0f})
                        for (float ls : {0.0f, 1e-3f, 0.1f, 10.0f}) {
                            const Mat4 m = run(code, eps, wavelength, theta, s, ls).m;
                            for (int i = 1; i <= 4; ++i)
                                for (int j = 1; j <= 4; ++j)
                                    ASSERT_TRUE(std::isfinite(m(i, j)))
                                        << "code " << code << " eps " << eps << " wavelength " << wavelength
                                        << " theta " << theta << " s " << s << " ls " << ls << " element ("
                                        << i << "," << j << ")";
                        }
}

// ------------------------------------------------------------------------------------------

struct GoCase {
    float theta_degrees;
    cfloat eps;
    float wavelength, s, ls;
};

// In backscatter M = u0 |U(1,1)|^2 diag(1, 1, -1, -1) before the flip, with
// u0 |U(1,1)|^2 = |(n-1)/(n+1)|^2 exp(-tan^2 / (2 m^2)) / (8 pi m^2 cos^4); Gamma0 / (8 pi m^2) at 0.
TEST(GeometricalOptics, BackscatterIsTheSpecularFacetReflectivity) {
    const GoCase cases[] = {
        {0.0f, {15.0f, 3.0f}, 0.24f, 0.02f, 0.1f},  {0.0f, {70.0f, 35.0f}, 0.03f, 0.005f, 0.05f},
        {10.0f, {5.0f, 0.5f}, 0.06f, 0.01f, 0.08f}, {30.0f, {15.0f, 3.0f}, 0.24f, 0.02f, 0.1f},
        {30.0f, {3.2f, 0.1f}, 0.03f, 0.03f, 0.06f}, {60.0f, {25.0f, 8.0f}, 0.06f, 0.04f, 0.05f},
    };
    for (const GoCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "theta " << c.theta_degrees << " eps " << c.eps);
        const Mat4 m = run(geometrical_optics, c.eps, c.wavelength, c.theta_degrees, c.s, c.ls).m;
        const double theta = radians(c.theta_degrees), slope = statistics(c.s, c.ls).m;
        const cd n = std::sqrt(cd(c.eps));
        const double value = std::norm((n - 1.0) / (n + 1.0)) *
                             std::exp(-std::pow(std::tan(theta), 2) / (2.0 * slope * slope)) /
                             (8.0 * pi_d * slope * slope * std::pow(std::cos(theta), 4));
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                const double want = i != j ? 0.0 : (i <= 2 ? value : -value);
                EXPECT_NEAR(m(i, j), want, 1e-5 * value) << "element (" << i << "," << j << ")";
            }
    }
}

// ------------------------------------------------------------------------------------------

// The empirical model of "An empirical model and an inversion technique for radar scattering
// from bare soil surfaces", IEEE Trans. Geosci. Remote Sens. 30(2), 370-381, 1992,
// doi:10.1109/36.134086: sigma_vv from ks, the angle and the Fresnel reflectivities, sigma_hh and
// sigma_hv by the ratios p = sigma_hh / sigma_vv and q = sigma_hv / sigma_vv, no phase.
struct EmCase {
    float theta_degrees;
    cfloat eps;
};
constexpr EmCase em_cases[] = {{0.0f, {15.0f, 3.0f}},   {20.0f, {5.0f, 0.5f}},  {30.0f, {15.0f, 3.0f}},
                               {45.0f, {70.0f, 35.0f}}, {60.0f, {25.0f, 8.0f}}, {70.0f, {3.2f, 0.1f}}};
constexpr float em_wavelength = 0.06f;
// The rms height (m) that gives ks at the test wavelength.
float height_of(double ks) { return static_cast<float>(ks * em_wavelength / (2.0 * pi_d)); }

Mat4 em_run(const EmCase& c, double ks) {
    return run(empirical_model, c.eps, em_wavelength, c.theta_degrees, height_of(ks), 0.1f).m;
}

// Without phase information the co-polarised amplitudes are in phase: the correlation of vv and
// hh (the (3,3) and (4,4) elements, a_vv a_hh) is the geometric mean of the two powers, the
// cross-polarised power is the same in hv and vh, and nothing else is non-zero.
TEST(EmpiricalModel, CoPolarisedAmplitudesAreInPhase) {
    for (const EmCase& c : em_cases)
        for (const double ks : {0.1, 0.5, 1.0, 3.0}) {
            SCOPED_TRACE(testing::Message()
                         << "theta " << c.theta_degrees << " eps " << c.eps << " ks " << ks);
            const Mat4 m = em_run(c, ks);
            ASSERT_GT(m(1, 1), 0.0f);
            const double mean = std::sqrt(double(m(1, 1)) * m(2, 2));
            EXPECT_NEAR(m(3, 3), mean, 1e-6 * mean);
            EXPECT_NEAR(m(4, 4), mean, 1e-6 * mean);
            EXPECT_EQ(m(1, 2), m(2, 1));
            for (int i = 1; i <= 4; ++i)
                for (int j = 1; j <= 4; ++j)
                    if (i != j && !(i <= 2 && j <= 2)) {
                        EXPECT_EQ(m(i, j), 0.0f) << "(" << i << "," << j << ")";
                    }
        }
}

// The ratio laws: p = (1 - (2 theta / pi)^(1 / (3 Gamma0)) e^-ks)^2 never exceeds 1 and tends to
// 1 for very rough surfaces; q = 0.23 sqrt(Gamma0) (1 - e^-ks) tends to 0.23 sqrt(Gamma0), with
// Gamma0 the Fresnel reflectivity at normal incidence; and sigma_vv tends to
// 0.7 cos^3 theta (Gamma_v + Gamma_h), the Fresnel reflectivities at theta. The reflectivities
// are formed here from the permittivity.
TEST(EmpiricalModel, VeryRoughSurfacesReachTheLimitsOfTheRatioLaws) {
    const double ks = 40.0;  // e^-ks below 1e-17
    for (const EmCase& c : em_cases) {
        SCOPED_TRACE(testing::Message() << "theta " << c.theta_degrees << " eps " << c.eps);
        const Mat4 m = em_run(c, ks);
        const double theta = radians(c.theta_degrees);
        const cd eps(c.eps), n = std::sqrt(eps);
        const double gamma0 = std::norm((n - 1.0) / (n + 1.0));
        const double fresnel = std::norm(fresnel_v(eps, theta)) + std::norm(fresnel_h(eps, theta));
        const double sigma_vv = 0.7 * std::pow(std::cos(theta), 3) * fresnel;
        EXPECT_NEAR(4.0 * pi_d * m(1, 1), sigma_vv, 1e-5 * sigma_vv);
        EXPECT_NEAR(m(2, 2), m(1, 1), 1e-6 * m(1, 1));
        EXPECT_NEAR(m(1, 2) / m(1, 1), 0.23 * std::sqrt(gamma0), 1e-5);
    }
}

// The co-polarised ratio law of the paper, 1 - sqrt(p) = (2 theta / pi)^(1 / (3 Gamma0)) e^-ks, read
// from the model's hh / vv: roughness enters only through e^-ks, and 3 Gamma0 times the logarithm
// of (1 - sqrt(p)) e^ks is ln(2 theta / pi) whatever the permittivity, so that at grazing
// incidence hh / vv = (1 - e^-ks)^2. Gamma0 is the Fresnel reflectivity at normal incidence.
TEST(EmpiricalModel, CoPolarisedRatioFollowsTheAngleAndRoughnessLaw) {
    for (const EmCase& c : em_cases) {
        if (c.theta_degrees == 0.0f) continue;  // p = 1 there (NormalIncidenceIsPolarisationBlind)
        const cd n = std::sqrt(cd(c.eps));
        const double gamma0 = std::norm((n - 1.0) / (n + 1.0));
        const double theta = radians(c.theta_degrees);
        for (const double ks : {0.2, 0.5, 1.0, 2.0}) {
            SCOPED_TRACE(testing::Message()
                         << "theta " << c.theta_degrees << " eps " << c.eps << " ks " << ks);
            const Mat4 m = em_run(c, ks);
            const double depolarised = (1.0 - std::sqrt(double(m(2, 2)) / m(1, 1))) * std::exp(ks);
            EXPECT_NEAR(3.0 * gamma0 * std::log(depolarised), std::log(2.0 * theta / pi_d), 1e-3);
        }
    }
    for (const double ks : {0.2, 1.0}) {
        const Mat4 m = em_run({89.99f, {15.0f, 3.0f}}, ks);
        EXPECT_NEAR(m(2, 2) / m(1, 1), std::pow(1.0 - std::exp(-ks), 2), 1e-3) << ks;
    }
}

// Smoother surfaces: hh never exceeds vv (p <= 1, equal only at normal incidence), the
// cross-polarised ratio q grows with the roughness towards its limit, and the hh and hv
// backscatter grow with the roughness (up to ks = 8; beyond, single precision no longer tells
// e^-ks from 0). As ks -> 0 the backscatter vanishes (no incoherent backscatter from a flat
// surface): sqrt(sigma_vv sigma_hh), the (3,3) element, as (ks)^1.8, the power in
// g = 0.7 (1 - exp(-0.65 (ks)^1.8)).
TEST(EmpiricalModel, BackscatterGrowsWithRoughnessAndHhStaysBelowVv) {
    for (const EmCase& c : em_cases) {
        SCOPED_TRACE(testing::Message() << "theta " << c.theta_degrees << " eps " << c.eps);
        const cd n = std::sqrt(cd(c.eps));
        const double q_limit = 0.23 * std::sqrt(std::norm((n - 1.0) / (n + 1.0)));
        Mat4 previous = em_run(c, 0.02);
        for (double ks = 0.05; ks <= 8.0; ks *= 1.5) {
            const Mat4 m = em_run(c, ks);
            if (c.theta_degrees == 0.0f) {
                EXPECT_EQ(m(2, 2), m(1, 1)) << ks;
            } else {
                EXPECT_LT(m(2, 2), m(1, 1)) << ks;
            }
            EXPECT_GT(m(2, 2), previous(2, 2)) << ks;
            EXPECT_GT(m(1, 2), previous(1, 2)) << ks;
            EXPECT_GT(m(1, 2) / m(1, 1), previous(1, 2) / previous(1, 1)) << ks;
            EXPECT_LT(m(1, 2) / m(1, 1), q_limit) << ks;
            previous = m;
        }
        // At ks = 0.01 the next term of g is 1e-4 relative, the rounding of 1 - exp in single
        // precision 1e-3.
        const Mat4 a = em_run(c, 0.01), b = em_run(c, 0.02);
        EXPECT_NEAR(b(3, 3) / a(3, 3), std::pow(2.0, 1.8), 5e-3);
    }
}

// At a fixed roughness hh falls away from normal incidence (the cos^3 theta and the ratio p), and
// a larger permittivity reflects, and so backscatters, more.
TEST(EmpiricalModel, HhFallsWithAngleAndRisesWithPermittivity) {
    for (const double ks : {0.1, 0.5, 1.0, 3.0}) {
        for (const float eps_real : {3.0f, 15.0f, 70.0f}) {
            double previous = 1e30;
            for (float theta = 0.0f; theta <= 80.0f; theta += 10.0f) {
                const double hh = em_run({theta, {eps_real, 0.1f * eps_real}}, ks)(2, 2);
                EXPECT_LT(hh, previous) << "ks " << ks << " eps " << eps_real << " theta " << theta;
                previous = hh;
            }
        }
        for (const float theta : {0.0f, 20.0f, 40.0f, 60.0f}) {
            Mat4 previous = em_run({theta, {2.0f, 0.0f}}, ks);
            for (float eps_real = 4.0f; eps_real <= 80.0f; eps_real += 4.0f) {
                const Mat4 m = em_run({theta, {eps_real, 0.0f}}, ks);
                SCOPED_TRACE(testing::Message() << "ks " << ks << " theta " << theta << " eps " << eps_real);
                EXPECT_GT(m(1, 1), previous(1, 1));
                EXPECT_GT(m(2, 2), previous(2, 2));
                EXPECT_GT(m(1, 2), previous(1, 2));
                previous = m;
            }
        }
    }
}

TEST(EmpiricalModel, NormalIncidenceIsPolarisationBlind) {
    const Mat4 m = run(empirical_model, {15.0f, 3.0f}, 0.06f, 0.0f, 0.01f, 0.1f).m;
    EXPECT_GT(m(1, 1), 0.0f);
    EXPECT_EQ(m(1, 1), m(2, 2));
    EXPECT_EQ(m(3, 3), m(1, 1));
    EXPECT_EQ(m(4, 4), m(1, 1));
}

// eps = 1: n = 1 and Gamma0 = 0, where the exponent 1/(3 Gamma0) has no value; nothing reflects.
TEST(EmpiricalModel, NoContrastNoBackscatter) {
    for (float theta : {0.0f, 30.0f, 60.0f}) {
        const Mat4 m = run(empirical_model, {1.0f, 0.0f}, 0.06f, theta, 0.01f, 0.1f).m;
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) EXPECT_NEAR(m(i, j), 0.0f, 1e-12f) << "theta " << theta;
    }
}

// ------------------------------------------------------------------------------------------

struct SpCase {
    float theta_degrees;
    cfloat eps;
    float wavelength, s, ls;
};

// In backscatter fpq(1,1) = -2 k1 cos a_vv and fpq(2,2) = 2 k1 cos a_hh, so that
// M(1,1) = k1^4 s^2 ls^2 cos^4 |a_vv|^2 exp(-k1^2 sin^2 ls^2) / pi, M(2,2) likewise with a_hh.
// At theta = 0 the same forms give the limit of normal incidence.
TEST(SmallPerturbation, BackscatterReducesToTheBraggForm) {
    const SpCase cases[] = {
        {0.0f, {15.0f, 3.0f}, 0.24f, 0.005f, 0.1f},   {0.0f, {70.0f, 35.0f}, 0.06f, 0.002f, 0.03f},
        {20.0f, {5.0f, 0.5f}, 0.24f, 0.004f, 0.08f},  {30.0f, {15.0f, 3.0f}, 0.24f, 0.005f, 0.05f},
        {45.0f, {25.0f, 8.0f}, 0.06f, 0.002f, 0.02f}, {70.0f, {3.2f, 0.1f}, 0.24f, 0.01f, 0.1f},
    };
    for (const SpCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "theta " << c.theta_degrees << " eps " << c.eps);
        const Mat4 m = run(small_perturbation, c.eps, c.wavelength, c.theta_degrees, c.s, c.ls).m;
        const double theta = radians(c.theta_degrees), k1 = 2.0 * pi_d / c.wavelength;
        const double sn = std::sin(theta), cs = std::cos(theta);
        const cd eps(c.eps), w = std::sqrt(eps - sn * sn);
        const cd a_hh = (eps - 1.0) / ((cs + w) * (cs + w));
        const cd a_vv = (eps - 1.0) * ((eps - 1.0) * sn * sn + eps) / ((eps * cs + w) * (eps * cs + w));
        const double scale = std::pow(k1, 4) * std::pow(c.s * c.ls, 2) * std::pow(cs, 4) *
                             std::exp(-k1 * k1 * sn * sn * c.ls * c.ls) / pi_d;
        expect_matrix_near(m, expected_mm(scale, -a_vv, a_hh), 2e-5);
    }
}

// ------------------------------------------------------------------------------------------

// sum over n >= 1 of exp(-x) x^n / n! * exp(-y / (4 n)) / n with x = (qz s)^2, y = (qt ls)^2,
// over `terms` terms, or until the terms past the peak are negligible.
double weighted_series(double x, double y, int terms) {
    double sum = 0.0;
    for (int n = 1; n <= terms; ++n) {
        const double add = std::exp(n * std::log(x) - std::lgamma(n + 1.0) - x - y / (4.0 * n)) / n;
        sum += add;
        if (terms > 100 && n > x && add < 1e-17 * sum) break;
    }
    return sum;
}

// Backscatter: apq = 2 cos (rpar0, rper0), bpq = 2 sin (rpar0, rper0), cpq = 0, so
// M = k1^2 ls^2 exp(-x) S (cos^2 + 2 sin^2) / (4 pi) times the matrix of the amplitudes
// diag(rpar0, rper0); at theta = 0 only the zero-order term remains.
Matrix po_expected(cfloat eps, float wavelength, float theta_degrees, float s, float ls, int terms) {
    const double theta = radians(theta_degrees), k1 = 2.0 * pi_d / wavelength;
    const double qz = 2.0 * k1 * std::cos(theta), qt = 2.0 * k1 * std::sin(theta);
    const double series = weighted_series(std::pow(qz * s, 2), std::pow(qt * ls, 2), terms);
    const double scale = k1 * k1 * ls * ls * series *
                         (std::pow(std::cos(theta), 2) + 2.0 * std::pow(std::sin(theta), 2)) / (4.0 * pi_d);
    return expected_mm(scale, fresnel_v(cd(eps), theta), fresnel_h(cd(eps), theta));
}

TEST(PhysicalOptics, SmallRoughnessSeriesIsItsFirstTerm) {
    const float cases[][4] = {
        {-50.0f, 1e-4f, 20.0f, 0.1f}, {-200.0f, 1e-5f, 0.0f, 0.5f}, {-10.0f, 1e-3f, 5.0f, 0.3f}};
    for (const auto& c : cases) {
        const float qz = c[0], s = c[1], qt = c[2], ls = c[3];
        const PoSeries series = po_series(qz, s, qt, ls);
        const double x = std::pow(double(qz) * s, 2), y = std::pow(double(qt) * ls, 2);
        EXPECT_TRUE(series.converged);
        EXPECT_NEAR(series.sum, x * std::exp(-y / 4.0), 1e-3 * x * std::exp(-y / 4.0)) << "qz s " << qz * s;
    }
}

struct PoCase {
    float theta_degrees;
    cfloat eps;
    float wavelength, s, ls;
};

TEST(PhysicalOptics, ConvergedSeriesMatchesTheClosedForm) {
    const PoCase cases[] = {
        {0.0f, {15.0f, 3.0f}, 0.24f, 0.02f, 0.1f},   {0.0f, {70.0f, 35.0f}, 0.06f, 0.01f, 0.05f},
        {30.0f, {15.0f, 3.0f}, 0.24f, 0.01f, 0.1f},  {40.0f, {5.0f, 0.5f}, 0.0566f, 0.01f, 0.06f},
        {20.0f, {25.0f, 8.0f}, 0.03f, 0.015f, 0.1f}, {60.0f, {3.2f, 0.1f}, 0.06f, 0.005f, 0.02f},
    };
    for (const PoCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "theta " << c.theta_degrees << " eps " << c.eps << " s " << c.s);
        const ModelRun r = run(physical_optics, c.eps, c.wavelength, c.theta_degrees, c.s, c.ls);
        EXPECT_EQ(r.console, "");
        expect_matrix_near(r.m, po_expected(c.eps, c.wavelength, c.theta_degrees, c.s, c.ls, 100000), 2e-5);
    }
}

// Very rough surfaces: the series is cut off after 100 terms with one console line, and the
// result is the cut-off sum, finite also where single-precision terms would overflow.
TEST(PhysicalOptics, CutOffSeriesReportsAndKeepsItsPartialSum) {
    const float wavelength = 0.03f, theta = 20.0f, ls = 0.1f;
    const cfloat eps(15.0f, 3.0f);
    // (qz s)^2 about 70, 88, 95, 400 and 1.5e5.
    for (float s : {0.02126f, 0.02383f, 0.02476f, 0.0508f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "s " << s);
        const ModelRun r = run(physical_optics, eps, wavelength, theta, s, ls);
        EXPECT_EQ(r.console, "Not enough terms in SUM for IN\n");
        const Matrix want = po_expected(eps, wavelength, theta, s, ls, 100);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) ASSERT_TRUE(std::isfinite(r.m(i, j)));
        if (largest(want) > 1e-30) {
            expect_matrix_near(r.m, want, 1e-4);
        } else {
            for (int i = 1; i <= 4; ++i)
                for (int j = 1; j <= 4; ++j) EXPECT_LE(std::fabs(r.m(i, j)), 1e-30f);
        }
    }
}

}  // namespace
}  // namespace tarven
