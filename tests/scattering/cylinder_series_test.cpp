#include "scattering/cylinder_series.hpp"
#include "common/principal_sqrt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "common/stop.hpp"

namespace tarven {
namespace {

constexpr double dpi = 3.141592653589793;

// ---------------------------------------------------------------------------------------------
// Complex helpers and widening

TEST(CylinderSeriesHelpers, SquareRootBranches) {
    struct Case {
        cdouble z, root;
    };
    // Exact roots on and off the real axis.
    for (const Case c :
         {Case{{-4.0, 0.0}, {0.0, 2.0}}, Case{{4.0, 0.0}, {2.0, 0.0}}, Case{{0.0, 0.0}, {0.0, 0.0}},
          Case{{3.0, 4.0}, {2.0, 1.0}}, Case{{3.0, -4.0}, {2.0, -1.0}}, Case{{-3.0, 4.0}, {1.0, 2.0}}}) {
        EXPECT_EQ(principal_sqrt(c.z), c.root) << c.z;
    }
    // Every branch against the principal root of the library.
    for (const cdouble z : {cdouble{20.0, 6.0}, cdouble{-0.3, 1e-3}, cdouble{-1e6, 1.0}, cdouble{-1e6, -1.0},
                            cdouble{-5.0, 1e-5}, cdouble{-5.0, -1e-5}, cdouble{1e-3, -40.0}}) {
        EXPECT_LE(std::abs(principal_sqrt(z) - std::sqrt(z)), 1e-12 * std::abs(std::sqrt(z))) << z;
    }
    // Close to the negative real axis: about (5e-4, 1000).
    const cdouble near_axis = principal_sqrt(cdouble{-1e6, 1.0});
    EXPECT_NEAR(near_axis.real(), 5e-4, 1e-12);
    EXPECT_NEAR(near_axis.imag(), 1000.0, 1e-9);
}

TEST(CylinderSeriesHelpers, ArithmeticIsTheUnscaledFormulas) {
    EXPECT_EQ(series::cmult({1.5, -2.0}, {0.25, 4.0}), cdouble(1.5 * 0.25 + 8.0, 6.0 - 0.5));
    EXPECT_EQ(series::cdiv({1.0, 2.0}, {3.0, 4.0}), cdouble(11.0 / 25.0, 2.0 / 25.0));
    EXPECT_EQ(series::cabsa({3.0, 4.0}), 5.0);
    // Without scaling, a denominator or modulus whose square overflows gives 0 or infinity.
    EXPECT_EQ(series::cdiv({1.0, 0.0}, {1e200, 1e200}), cdouble(0.0, 0.0));
    EXPECT_EQ(series::cabsa({1e200, 0.0}), std::numeric_limits<double>::infinity());
    const cdouble e = series::cexpa({1.0, dpi / 2.0});
    EXPECT_EQ(e, cdouble(std::exp(1.0) * std::cos(dpi / 2.0), std::exp(1.0) * std::sin(dpi / 2.0)));
    EXPECT_EQ(series::clna({-1.0, 0.0}), cdouble(0.0, dpi));
    EXPECT_EQ(series::clna({0.0, -2.0}), cdouble(std::log(2.0), -dpi / 2.0));
}

TEST(CylinderSeriesHelpers, LogarithmAtAngleMinusPiStopsTheRun) {
    try {
        series::clna({-1.0, -0.0});
        ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.console_line, "** Error in clna routine ** theta = -3.141592653589793");
        EXPECT_EQ(stop.status, 1);
    }
}

TEST(CylinderSeriesHelpers, WideningKeepsTheSinglePrecisionValue) {
    EXPECT_EQ(to_double(0.1f), 0.100000001490116119384765625);
    EXPECT_NE(to_double(0.1f), 0.1);
    EXPECT_EQ(to_double(-3.1415927f), -3.1415927410125732421875);
}

// ---------------------------------------------------------------------------------------------
// The series

struct Geometry {
    const char* name;
    float frequency_hz, diameter_cm;
    cfloat eps;
    float psi, phi;
};

// Branches and trunks from L- to X-band, lossless and lossy, broadside and oblique.
const Geometry geometries[] = {
    {"twig at 0.5 GHz", 0.5e9f, 0.3f, {20.0f, -6.0f}, 0.3f, 0.5f},
    {"branch at L-band", 1.25e9f, 1.0f, {20.0f, -6.0f}, 0.3f, 0.5f},
    {"lossless branch", 1.25e9f, 4.0f, {12.0f, 0.0f}, 0.8f, 2.0f},
    {"trunk at C-band", 5.3e9f, 30.0f, {15.0f, -5.0f}, 0.3f, 0.5f},
    {"lossless trunk", 5.3e9f, 20.0f, {6.0f, 0.0f}, 0.1f, 1.2f},
    {"branch at X-band, steep", 10.0e9f, 5.0f, {30.0f, -12.0f}, 1.4f, 2.8f},
    {"trunk at X-band", 10.0e9f, 25.0f, {40.0f, -15.0f}, 0.05f, 0.2f},
};

class CylinderSeriesTest : public ::testing::Test {
protected:
    std::unique_ptr<CylinderSeriesWorkspace> workspace = std::make_unique<CylinderSeriesWorkspace>();
    std::ostringstream text;
    Console console{text};

    CylinderSums sums(const Geometry& g, cfloat eps, float psi, float phi) {
        return cylinf(g.frequency_hz, g.diameter_cm, eps, psi, phi, *workspace, console);
    }
    CylinderSeriesResult series(float frequency_hz, float diameter_cm, cfloat eps, float psi, float phi) {
        return cylinf_series(frequency_hz, diameter_cm, eps, psi, phi, *workspace, console);
    }
};

bool finite(cfloat z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

struct SeriesReference {
    float frequency_hz, diameter_cm, eps_re, eps_im, psi, phi;
    double s1r, s1i, s2r, s2i, s3r, s3i;
};

#include "scattering/cylinder_series_reference.inc"

// Against sums formed independently from the coefficient definitions with exact Bessel
// functions; the tolerance covers the accuracy of the Bessel tables.
TEST_F(CylinderSeriesTest, SumsMatchReferenceValues) {
    for (const SeriesReference& r : series_reference) {
        SCOPED_TRACE(std::to_string(r.frequency_hz) + " Hz, " + std::to_string(r.diameter_cm) + " cm");
        const CylinderSeriesResult result =
            series(r.frequency_hz, r.diameter_cm, {r.eps_re, r.eps_im}, r.psi, r.phi);
        const cdouble s1{r.s1r, r.s1i}, s2{r.s2r, r.s2i}, s3{r.s3r, r.s3i};
        const double scale = std::abs(s1) + std::abs(s2);
        EXPECT_LE(std::abs(result.sums.s1 - s1), 1e-12 * scale);
        EXPECT_LE(std::abs(result.sums.s2 - s2), 1e-12 * scale);
        EXPECT_LE(std::abs(result.sums.s3 - s3), 1e-12 * scale);
    }
    EXPECT_EQ(text.str(), "");
}

TEST_F(CylinderSeriesTest, ConvergesToFiniteSumsWithoutMessages) {
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(g.name);
        const CylinderSeriesResult r = series(g.frequency_hz, g.diameter_cm, g.eps, g.psi, g.phi);
        EXPECT_TRUE(r.converged);
        EXPECT_LE(r.sums.limit, r.ordlim);
        const CylinderSums s = sums(g, g.eps, g.psi, g.phi);
        EXPECT_TRUE(finite(s.s1) && finite(s.s2) && finite(s.s3));
        EXPECT_EQ(s.s1, cfloat(static_cast<float>(r.sums.s1.real()), static_cast<float>(r.sums.s1.imag())));
    }
    EXPECT_EQ(text.str(), "");
}

TEST_F(CylinderSeriesTest, SignOfTheLossDoesNotMatter) {
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(g.name);
        const CylinderSums a = sums(g, g.eps, g.psi, g.phi);
        const CylinderSums b = sums(g, std::conj(g.eps), g.psi, g.phi);
        EXPECT_EQ(a.s1, b.s1);
        EXPECT_EQ(a.s2, b.s2);
        EXPECT_EQ(a.s3, b.s3);
    }
}

TEST_F(CylinderSeriesTest, CrossSumVanishesWhereSymmetryRequires) {
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(g.name);
        // phi = 0: each pair e^(i n phi) - e^(-i n phi) cancels exactly.
        EXPECT_EQ(sums(g, g.eps, g.psi, 0.0f).s3, cfloat(0.0f, 0.0f));
        // psi = 0: q_n = 0 for every order.
        EXPECT_EQ(sums(g, g.eps, 0.0f, g.phi).s3, cfloat(0.0f, 0.0f));
        // phi = pi (as a single-precision angle, 9e-8 from pi): zero to that offset.
        const CylinderSums back = sums(g, g.eps, g.psi, 3.1415927f);
        EXPECT_LE(std::abs(back.s3), 1e-6f * (std::abs(back.s1) + std::abs(back.s2)));
        // Order 0 has no cross coefficient.
        const CylinderSeriesResult r = series(g.frequency_hz, g.diameter_cm, g.eps, g.psi, g.phi);
        const CylinderCoefficients c0 = series_coefficients(0, r.ordlim, r.parameters, *workspace, console);
        EXPECT_EQ(c0.d, cdouble(0.0, 0.0));
    }
}

TEST_F(CylinderSeriesTest, ThinCylinderConvergesInAFirstPassSizedToItsArgument) {
    struct Case {
        float frequency_hz, diameter_cm;
        cfloat eps;
        float psi;
    };
    for (const Case c : {Case{0.5e9f, 0.2f, {25.0f, -8.0f}, 0.0f}, Case{0.5e9f, 1.0f, {20.0f, -6.0f}, 0.6f},
                         Case{1.25e9f, 0.5f, {35.0f, -12.0f}, 1.2f}}) {
        const CylinderSeriesResult r = series(c.frequency_hz, c.diameter_cm, c.eps, c.psi, 1.0f);
        EXPECT_LT(r.parameters.x0, 0.11);
        // x0 + 4 x0^(1/3) + 2 orders and a margin of 4: no table is built to order 30.
        EXPECT_LE(r.order_limit, 9);
        EXPECT_TRUE(r.converged);
        EXPECT_LE(r.sums.limit, r.order_limit);
    }
    EXPECT_EQ(text.str(), "");
}

TEST_F(CylinderSeriesTest, SumsDoNotDependOnEarlierCalls) {
    const Geometry& g = geometries[3];
    const CylinderSums first = sums(g, g.eps, g.psi, g.phi);
    sums(geometries[0], geometries[0].eps, geometries[0].psi, geometries[0].phi);
    sums(geometries[6], geometries[6].eps, geometries[6].psi, geometries[6].phi);
    const CylinderSums again = sums(g, g.eps, g.psi, g.phi);
    EXPECT_EQ(first.s1, again.s1);
    EXPECT_EQ(first.s2, again.s2);
    EXPECT_EQ(first.s3, again.s3);
}

// Cached coefficients give back exactly what a full evaluation forms, for the same |psi| at
// another azimuth and for -psi (odd cross sum), including a key whose cached orders do not
// suffice for the new azimuth.
TEST_F(CylinderSeriesTest, ReusedCoefficientsGiveTheSumsOfAFullEvaluation) {
    auto fresh = std::make_unique<CylinderSeriesWorkspace>();
    fresh->reuse_coefficients = false;
    const float azimuths[] = {0.0f, 0.5f, 1.7f, 3.1415927f, -2.2f};
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(g.name);
        for (const float psi : {g.psi, -g.psi}) {
            for (const float phi : azimuths) {
                const CylinderSeriesResult cached = series(g.frequency_hz, g.diameter_cm, g.eps, psi, phi);
                const CylinderSeriesResult full =
                    cylinf_series(g.frequency_hz, g.diameter_cm, g.eps, psi, phi, *fresh, console);
                EXPECT_EQ(cached.sums.s1, full.sums.s1);
                EXPECT_EQ(cached.sums.s2, full.sums.s2);
                EXPECT_EQ(cached.sums.s3, full.sums.s3);
                EXPECT_EQ(cached.sums.limit, full.sums.limit);
                EXPECT_EQ(cached.ordlim, full.ordlim);
                EXPECT_EQ(cached.order_limit, full.order_limit);
            }
        }
    }
    EXPECT_GT(workspace->reuses, 0);
    EXPECT_EQ(fresh->reuses, 0);
    EXPECT_EQ(text.str(), "");
}

TEST_F(CylinderSeriesTest, OrderZeroAloneTakesItsDerivativeFromOrderOne) {
    const Geometry& g = geometries[1];
    const CylinderSeriesResult r = series(g.frequency_hz, g.diameter_cm, g.eps, g.psi, g.phi);
    const CylinderCoefficients alone = series_coefficients(0, 0, r.parameters, *workspace, console);
    const CylinderCoefficients with_more =
        series_coefficients(0, r.ordlim, r.parameters, *workspace, console);
    EXPECT_EQ(alone.tm, with_more.tm);
    EXPECT_EQ(alone.te, with_more.te);
    EXPECT_EQ(text.str(), "");
}

// At the order limit the derivatives come from the order below instead of the order above;
// both are exact recurrences, so the coefficients agree to rounding.
TEST_F(CylinderSeriesTest, DerivativesFromEitherNeighbourAgree) {
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(g.name);
        const CylinderSeriesResult r = series(g.frequency_hz, g.diameter_cm, g.eps, g.psi, g.phi);
        for (int n = 1; n < r.ordlim; ++n) {
            const CylinderCoefficients up =
                series_coefficients(n, r.ordlim, r.parameters, *workspace, console);
            const CylinderCoefficients down = series_coefficients(n, n, r.parameters, *workspace, console);
            EXPECT_LE(std::abs(down.tm - up.tm), 1e-11 * std::abs(up.tm)) << "n = " << n;
            EXPECT_LE(std::abs(down.te - up.te), 1e-11 * std::abs(up.te)) << "n = " << n;
            EXPECT_LE(std::abs(down.d - up.d), 1e-11 * std::abs(up.d) + 1e-300) << "n = " << n;
        }
    }
    EXPECT_EQ(text.str(), "");
}

TEST_F(CylinderSeriesTest, CoefficientAboveTheOrderLimitIsReported) {
    const Geometry& g = geometries[1];
    const CylinderSeriesResult r = series(g.frequency_hz, g.diameter_cm, g.eps, g.psi, g.phi);
    const CylinderCoefficients c =
        series_coefficients(r.ordlim + 1, r.ordlim, r.parameters, *workspace, console);
    EXPECT_EQ(c.tm, cdouble(0.0, 0.0));
    EXPECT_EQ(c.te, cdouble(0.0, 0.0));
    EXPECT_EQ(text.str(), "  *** ERROR ***   Requested n is greater than available order.\n");
}

// ---------------------------------------------------------------------------------------------
// Normal incidence

struct NormalIncidenceReference {
    float frequency_hz, diameter_cm, eps_re, eps_im;
    int n;
    double b_re, b_im, a_re, a_im;
};

#include "scattering/normal_incidence_reference.inc"

// At psi = 0 the TM and TE waves decouple (no cross coefficient) and the coefficients are the
// textbook ones of Absorption and Scattering of Light by Small Particles (Wiley, 1983), section
// 8.4, b_n for E along the axis and a_n for E across it, formed by the generator from its formulas
// with exact Bessel functions. The series' coefficients carry the opposite sign (its scattered
// amplitude is that book's T with the sign reversed): c_n^TM = -b_n, c_n^TE = -a_n.
TEST_F(CylinderSeriesTest, NormalIncidenceGivesTheTextbookCoefficients) {
    for (const NormalIncidenceReference& r : normal_incidence_reference) {
        SCOPED_TRACE(testing::Message() << r.frequency_hz << " Hz, " << r.diameter_cm << " cm, eps ("
                                        << r.eps_re << ", " << r.eps_im << "), n = " << r.n);
        const cfloat eps(r.eps_re, r.eps_im);
        const CylinderSeriesResult result = series(r.frequency_hz, r.diameter_cm, eps, 0.0f, 0.5f);
        ASSERT_LE(r.n, result.ordlim);
        const CylinderCoefficients c =
            series_coefficients(r.n, result.ordlim, result.parameters, *workspace, console);
        const cdouble b{r.b_re, r.b_im}, a{r.a_re, r.a_im};
        EXPECT_LE(std::abs(c.tm + b), 1e-12 * std::abs(b));
        EXPECT_LE(std::abs(c.te + a), 1e-12 * std::abs(a));
        EXPECT_EQ(c.d, cdouble(0.0, 0.0));
    }
    EXPECT_EQ(text.str(), "");
}

// Optical theorem. With the scattering angle Theta = pi - phi (phi is measured from the
// backward direction),
//   S1(phi) = sum_n (-1)^n c_n^TM e^(i n phi) = sum_n c_n^TM e^(-i n Theta),
// the field amplitude of the scattered cylindrical wave per unit incident amplitude with
// c_n^TM = -b_n (b_n the usual outgoing-wave coefficient of the E-parallel case); likewise S2
// for the H-parallel case and S3 the cross-polarised amplitude. Per unit length, the
// extinction width is C_ext = -(4 / k0) Re S(Theta = 0) = -(4 / k0) Re S(phi = pi) and the
// scattering width C_sca = (4 / k0) (1 / 2 pi) Int_0^2pi (|S|^2 + |S3|^2) dphi. For a lossless
// cylinder C_ext = C_sca, so
//   -Re S1(pi) = <|S1|^2 + |S3|^2>_phi,   -Re S2(pi) = <|S2|^2 + |S3|^2>_phi,
// and with loss the left side is larger by the absorption. |S|^2 is a trigonometric polynomial
// of degree 2 ordlim in phi, so its mean over M > 2 ordlim equally spaced angles is exact.
// At psi = 0 S3 vanishes and each principal polarisation balances on its own.
struct Balance {
    double extinction_tm, scattering_tm, extinction_te, scattering_te;
};

class OpticalTheoremTest : public CylinderSeriesTest {
protected:
    Balance balance(float frequency_hz, float diameter_cm, cfloat eps, float psi) {
        const CylinderSeriesResult r = series(frequency_hz, diameter_cm, eps, psi, 0.0f);
        EXPECT_TRUE(r.converged);
        const int m = 4 * r.ordlim + 8;
        double tm = 0.0, te = 0.0;
        for (int j = 0; j < m; ++j) {
            const SeriesSums s =
                series_sums(2.0 * dpi * j / m, 1e-12, r.ordlim, r.parameters, *workspace, console);
            tm += std::norm(s.s1) + std::norm(s.s3);
            te += std::norm(s.s2) + std::norm(s.s3);
        }
        const SeriesSums forward = series_sums(dpi, 1e-12, r.ordlim, r.parameters, *workspace, console);
        return {-forward.s1.real(), tm / m, -forward.s2.real(), te / m};
    }
};

TEST_F(OpticalTheoremTest, LosslessCylinderScattersWhatItRemoves) {
    struct Case {
        float frequency_hz, diameter_cm;
        cfloat eps;
        float psi;
    };
    const Case cases[] = {
        {1.25e9f, 1.0f, {20.0f, 0.0f}, 0.0f},  {5.3e9f, 2.0f, {5.0f, 0.0f}, 0.0f},
        {10.0e9f, 8.0f, {3.0f, 0.0f}, 0.0f},   {5.3e9f, 30.0f, {15.0f, 0.0f}, 0.0f},
        {1.25e9f, 10.0f, {20.0f, 0.0f}, 0.5f}, {5.3e9f, 5.0f, {10.0f, 0.0f}, 1.0f},
        {20.0e9f, 12.0f, {8.0f, 0.0f}, -0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency_hz) + " Hz, " + std::to_string(c.diameter_cm) + " cm, psi " +
                     std::to_string(c.psi));
        const Balance b = balance(c.frequency_hz, c.diameter_cm, c.eps, c.psi);
        EXPECT_GT(b.scattering_tm, 0.0);
        EXPECT_GT(b.scattering_te, 0.0);
        EXPECT_NEAR(b.extinction_tm, b.scattering_tm, 1e-10 * b.scattering_tm);
        EXPECT_NEAR(b.extinction_te, b.scattering_te, 1e-10 * b.scattering_te);
        if (c.psi == 0.0f) {
            // Through the single-precision interface, at the single-precision angle nearest pi
            // (S is stationary there): rounding of the sums only.
            const CylinderSums s =
                cylinf(c.frequency_hz, c.diameter_cm, c.eps, c.psi, 3.1415927f, *workspace, console);
            EXPECT_NEAR(-s.s1.real(), b.scattering_tm, 1e-6 * std::abs(s.s1));
            EXPECT_NEAR(-s.s2.real(), b.scattering_te, 1e-6 * std::abs(s.s2));
        }
    }
    EXPECT_EQ(text.str(), "");
}

TEST_F(OpticalTheoremTest, LossyCylinderAbsorbs) {
    for (const Geometry& g : geometries) {
        if (g.eps.imag() == 0.0f) continue;
        SCOPED_TRACE(g.name);
        const Balance b = balance(g.frequency_hz, g.diameter_cm, g.eps, g.psi);
        EXPECT_GT(b.extinction_tm - b.scattering_tm, 1e-6 * b.extinction_tm);
        EXPECT_GT(b.extinction_te - b.scattering_te, 1e-6 * b.extinction_te);
    }
}

// ---------------------------------------------------------------------------------------------
// The same series in long double

using LongReal = long double;
using LongComplex = std::complex<long double>;

class LongDoubleSeriesTest : public ::testing::Test {
protected:
    std::unique_ptr<BasicCylinderSeriesWorkspace<LongReal>> workspace =
        std::make_unique<BasicCylinderSeriesWorkspace<LongReal>>();
    std::ostringstream text;
    Console console{text};

    BasicCylinderSeriesResult<LongReal> series(float frequency_hz, float diameter_cm, cfloat eps, float psi,
                                               float phi) {
        return cylinf_series(frequency_hz, diameter_cm, eps, psi, phi, *workspace, console);
    }
};

double distance(LongComplex value, double re, double im) {
    return static_cast<double>(std::abs(value - LongComplex(re, im)));
}

// The references, rounded to double, agree with the long double sums to about 1e-16 of the sums
// (1e-12 is allowed in double). The cross sum S3 is smaller and carries the series' own shorter
// value of pi in its factor 2 / (pi x0), 3e-14 relative from pi, which the references do not
// share: 5e-14 is allowed for it.
TEST_F(LongDoubleSeriesTest, SumsMatchReferenceValues) {
    for (const SeriesReference& r : series_reference) {
        SCOPED_TRACE(std::to_string(r.frequency_hz) + " Hz, " + std::to_string(r.diameter_cm) + " cm");
        const auto result = series(r.frequency_hz, r.diameter_cm, {r.eps_re, r.eps_im}, r.psi, r.phi);
        const double scale = std::hypot(r.s1r, r.s1i) + std::hypot(r.s2r, r.s2i);
        EXPECT_LE(distance(result.sums.s1, r.s1r, r.s1i), 5e-16 * scale);
        EXPECT_LE(distance(result.sums.s2, r.s2r, r.s2i), 5e-16 * scale);
        EXPECT_LE(distance(result.sums.s3, r.s3r, r.s3i), 5e-14 * scale);
    }
    EXPECT_EQ(text.str(), "");
}

// At normal incidence the long double coefficients are the textbook ones to the rounding of the
// references to double (1e-12 is allowed in double).
TEST_F(LongDoubleSeriesTest, NormalIncidenceGivesTheTextbookCoefficients) {
    for (const NormalIncidenceReference& r : normal_incidence_reference) {
        SCOPED_TRACE(testing::Message() << r.frequency_hz << " Hz, " << r.diameter_cm << " cm, eps ("
                                        << r.eps_re << ", " << r.eps_im << "), n = " << r.n);
        const auto result = series(r.frequency_hz, r.diameter_cm, {r.eps_re, r.eps_im}, 0.0f, 0.5f);
        ASSERT_LE(r.n, result.ordlim);
        const auto c = series_coefficients(r.n, result.ordlim, result.parameters, *workspace, console);
        EXPECT_LE(distance(c.tm, -r.b_re, -r.b_im), 1e-15 * std::hypot(r.b_re, r.b_im));
        EXPECT_LE(distance(c.te, -r.a_re, -r.a_im), 1e-15 * std::hypot(r.a_re, r.a_im));
        EXPECT_EQ(c.d, LongComplex(0.0L, 0.0L));
    }
    EXPECT_EQ(text.str(), "");
}

}  // namespace
}  // namespace tarven
