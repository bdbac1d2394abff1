// Leaf and needle averages: their model thresholds, console lines and codes, the mirror
// images, and isotropic populations of Rayleigh spheroids against their analytic average built
// here from the depolarisation integrals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>

#include "common/stop.hpp"
#include "layers/leaf_phase.hpp"
#include "layers/needle_phase.hpp"
#include "support/averages.hpp"

namespace tarven {
namespace {

using cdouble = std::complex<double>;
constexpr double dpi = 3.14159265358979323846;

float k0_of(double ghz) { return static_cast<float>(2.0 * dpi * ghz * 1e9 / 299790016.0); }
float wavelength_of(double ghz) { return static_cast<float>(299790016.0 / (ghz * 1e9)); }

// Depolarisation factor of semi-axis a_j of an ellipsoid (a, b, c):
// L_j = (a b c / 2) int_0^inf ds / ((s + a_j^2) sqrt((s + a^2)(s + b^2)(s + c^2))),
// by the substitution s = t^2 / (1 - t)^2 and a composite three-point (parabolic) rule on (0, 1).
double depolarisation(double aj, double a, double b, double c) {
    const int n = 200000;
    auto integrand = [&](double t) {
        if (t >= 1.0) return 0.0;
        const double s = t * t / ((1 - t) * (1 - t)), ds = 2 * t / ((1 - t) * (1 - t) * (1 - t));
        return ds / ((s + aj * aj) * std::sqrt((s + a * a) * (s + b * b) * (s + c * c)));
    };
    double sum = integrand(0.0) + integrand(1.0);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * integrand(static_cast<double>(i) / n);
    return a * b * c / 2.0 * sum / (3.0 * n);
}

// M of an isotropic population of Rayleigh spheroids per unit density: i (2 pi / k0) times the
// orientation mean of the forward amplitude (k0^2 / 4 pi) V sum_j (eps - 1) / (1 + L_j (eps - 1)) / 3.
cdouble isotropic_m(double a, double c, double k0, cdouble eps) {
    const double la = depolarisation(a, a, a, c), lc = depolarisation(c, a, a, c);
    EXPECT_NEAR(2 * la + lc, 1.0, 1e-6);
    const double volume = 4.0 * dpi * a * a * c / 3.0;
    const cdouble mean = (2.0 / (1.0 + la * (eps - 1.0)) + 1.0 / (1.0 + lc * (eps - 1.0))) / 3.0;
    return cdouble(0.0, 2.0 * dpi / k0) * (k0 * k0 / (4.0 * dpi)) * volume * (eps - 1.0) * mean;
}

class Foliage : public ::testing::Test {
protected:
    std::ostringstream text;
    Console console{text};
    ScatteringWorkers workers{3};
};

TEST_F(Foliage, LeafModelSwitchesAtOneAndAHalfDiameters) {
    const float wavelength = wavelength_of(5.3);
    // The diameter at which lambda / (d / 100) is exactly 1.5 takes the Rayleigh disc.
    float d = wavelength / 1.5f * 100.0f;
    while (wavelength / (d / 100.0f) < 1.5f) d = std::nextafter(d, 0.0f);
    while (!(wavelength / (d / 100.0f) < 1.5f) && wavelength / (d / 100.0f) != 1.5f)
        d = std::nextafter(d, 100.0f);
    ASSERT_EQ(wavelength / (d / 100.0f), 1.5f);
    EXPECT_FALSE(leaf_uses_physical_optics({d, 0.02f, cfloat(20, 6), 1}, wavelength));
    float larger = d;
    while (!(wavelength / (larger / 100.0f) < 1.5f)) larger = std::nextafter(larger, 100.0f);
    EXPECT_TRUE(leaf_uses_physical_optics({larger, 0.02f, cfloat(20, 6), 1}, wavelength));
}

TEST_F(Foliage, NeedleExactlyOneAndAHalfWavelengthsLongIsALongThinCylinder) {
    const float k0 = k0_of(9.6);
    const float length = 1.5f * (((pi + pi) / k0) * 100.0f);
    EXPECT_FALSE(needle_is_rayleigh({0.1f, length, cfloat(20, 6), 1}, k0));
    EXPECT_TRUE(needle_is_rayleigh({0.1f, std::nextafter(length, 0.0f), cfloat(20, 6), 1}, k0));
}

TEST_F(Foliage, NeedleExtinctionIsContinuousAcrossTheModelThreshold) {
    // The ellipsoid's quarter-diameter semi-axes and the long thin cylinder's factor 0.25 give
    // the same forward amplitude for a long needle; the backscatter is not continuous, since
    // only the cylinder carries the sinc of the phase mismatch along its length.
    const float k0 = k0_of(9.6);
    const float length = 1.5f * (((pi + pi) / k0) * 100.0f);
    const ConstituentAverages rayleigh =
        needle_phase({0.1f, std::nextafter(length, 0.0f), cfloat(20, 6), 1}, 0.5f, k0, workers, console);
    const ConstituentAverages cylinder =
        needle_phase({0.1f, length, cfloat(20, 6), 1}, 0.5f, k0, workers, console);
    for (int p = 1; p <= 2; ++p) {
        EXPECT_NEAR(rayleigh.m_mat(1)(p, p).real() / cylinder.m_mat(1)(p, p).real(), 1.0f, 0.03f) << p;
    }
}

TEST_F(Foliage, ConsoleLinesNameTheModelAndEveryRow) {
    leaf_phase({5.0f, 0.02f, cfloat(20, 6), 1}, 0.5f, wavelength_of(9.6), k0_of(9.6), workers, console);
    EXPECT_EQ(text.str().rfind(" Leaf Phys Optics = T\n thetad, pdf = 0.04363323 0.043619387\n", 0), 0u)
        << text.str().substr(0, 80);
    text.str("");
    needle_phase({0.1f, 6.0f, cfloat(20, 6), 17}, 0.5f, k0_of(1.25), workers, console);
    EXPECT_EQ(text.str().rfind(" needle rayleigh = T\n thetan, pdf = ", 0), 0u) << text.str().substr(0, 80);
}

TEST_F(Foliage, MirrorImagesLeaveNoCoCrossCouplingForEveryModel) {
    testing::expect_no_coupling(
        leaf_phase({5.0f, 0.02f, cfloat(20, 6), 2}, 0.5f, wavelength_of(9.6), k0_of(9.6), workers, console));
    testing::expect_no_coupling(leaf_phase({5.0f, 0.02f, cfloat(20, 6), 7}, 0.5f, wavelength_of(1.25),
                                           k0_of(1.25), workers, console));
    testing::expect_no_coupling(
        needle_phase({0.1f, 6.0f, cfloat(20, 6), 17}, 0.5f, k0_of(1.25), workers, console));
    testing::expect_no_coupling(
        needle_phase({0.1f, 6.0f, cfloat(20, 6), 4}, 0.5f, k0_of(9.6), workers, console));
}

TEST_F(Foliage, IsotropicRayleighSpheroidsMatchTheirAnalyticExtinction) {
    // Code 1 spreads the leaf normals and needle axes uniformly over the hemisphere, which for a
    // spheroid is the whole sphere of orientations.
    const cdouble eps(20.0, 6.0);
    const double f = std::cbrt(1.5);
    const float k0 = k0_of(1.25);
    const ConstituentAverages leaf =
        leaf_phase({4.0f, 0.03f, cfloat(20, 6), 1}, 0.6f, wavelength_of(1.25), k0, workers, console);
    const cdouble leaf_m = isotropic_m(0.02 * f, 0.00015 * f, k0, eps);
    const ConstituentAverages needle =
        needle_phase({0.1f, 3.0f, cfloat(20, 6), 1}, 0.6f, k0, workers, console);
    const cdouble needle_m = isotropic_m(0.00025 * f, 0.015 * f, k0, eps);
    for (int d = 1; d <= 2; ++d) {
        for (int p = 1; p <= 2; ++p) {
            EXPECT_LT(std::abs(cdouble(leaf.m_mat(d)(p, p)) - leaf_m), 0.01 * std::abs(leaf_m)) << d << p;
            EXPECT_LT(std::abs(cdouble(needle.m_mat(d)(p, p)) - needle_m), 0.01 * std::abs(needle_m))
                << d << p;
        }
    }
    // The backscatter of an isotropic population does not depend on the polarisation plane.
    EXPECT_NEAR(leaf.phase(4)(1, 1) / leaf.phase(4)(2, 2), 1.0f, 0.02f);
    EXPECT_NEAR(needle.phase(4)(1, 1) / needle.phase(4)(2, 2), 1.0f, 0.02f);
}

TEST_F(Foliage, BadOrientationCodesStopTheRun) {
    for (const int code : {0, 8}) {
        try {
            leaf_phase({5.0f, 0.02f, cfloat(20, 6), code}, 0.5f, wavelength_of(5.3), k0_of(5.3), workers,
                       console);
            ADD_FAILURE() << code;
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.error_code, 111);
        }
    }
    for (const int code : {0, 15, 18}) {
        try {
            needle_phase({0.1f, 6.0f, cfloat(20, 6), code}, 0.5f, k0_of(5.3), workers, console);
            ADD_FAILURE() << code;
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.error_code, 0);
            EXPECT_EQ(stop.console_line, " *** Bad value for needle pdf function ***");
        }
    }
}

}  // namespace
}  // namespace tarven
