/*
 * Checks the ground's coherent reflection matrix, and the layer calculation that uses it, mostly
 * against closed forms in double precision. The first tests call ground_spec directly; the later
 * ones fill a shared set of records, run ground_layer on it and read the matrices, local angle and
 * phase differences it leaves in r->ground. Each run replaces those results, so a test that
 * compares two runs copies the first before changing the inputs. Angles are in radians, k0 is per
 * metre and rms heights are in centimetres, while snow depth is in metres.
 */
#include "ground/ground_layer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "common/stop.hpp"
#include "polarimetry/polarimetry.hpp"

namespace tarven {
namespace {

// Power reflectivity |(1 - n) / (1 + n)|^2 with n = sqrt(eps). A real eps of 9 gives n = 3 and
// (2/4)^2 = 0.25.
double nadir_reflectivity(std::complex<double> eps) {
    const std::complex<double> n = std::sqrt(eps);
    return std::norm((1.0 - n) / (1.0 + n));
}

TEST(GroundSpec, SmoothSoilAtNormalIncidenceIsTheFresnelReflectivity) {
    const cfloat eps(15.0f, 3.0f);
    const Mat4 m = ground_spec(eps, 0.0f, 100.0f, 0.0f);
    const double gamma = nadir_reflectivity(std::complex<double>(eps));
    // At normal incidence rv = -rh, so the two powers and the third and fourth diagonal elements
    // all come to the same positive gamma.
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(m(i, i), gamma, 1e-6) << i;
    EXPECT_NEAR(m(3, 4), 0.0f, 1e-7);
    EXPECT_NEAR(m(4, 3), 0.0f, 1e-7);
    EXPECT_EQ(m(1, 2), 0.0f);
}

TEST(GroundSpec, RoughnessRemovesTheCoherentReflection) {
    // k0 at 1.25 and 10 GHz; 1 cm rms height at normal incidence.
    const cfloat eps(15.0f, 3.0f);
    const float k0_l = 2.0f * pi * 1.25e9f / 2.9979e8f;
    const float k0_x = 2.0f * pi * 10.0e9f / 2.9979e8f;
    // Dividing by the smooth value cancels the Fresnel part and leaves exp(-4 (k0 s)^2). At 1.25
    // GHz k0 s = 0.262, giving exp(-0.275) = 0.760; at 10 GHz it is 2.096, giving about 2.4e-8.
    const float smooth = ground_spec(eps, 0.0f, k0_l, 0.0f)(1, 1);
    EXPECT_NEAR(ground_spec(eps, 0.0f, k0_l, 1.0f)(1, 1) / smooth, 0.760, 0.001);
    EXPECT_NEAR(ground_spec(eps, 0.0f, k0_x, 1.0f)(1, 1) / smooth, 2.4e-8, 0.1e-8);
}

TEST(GroundSpec, OffNormalFresnelCoefficients) {
    const std::complex<double> eps(9.0, 1.0);
    const double theta = 0.7, c = std::cos(theta), s = std::sin(theta);
    const std::complex<double> w = std::sqrt(eps - s * s);
    const std::complex<double> rh = (c - w) / (c + w), rv = (eps * c - w) / (eps * c + w);
    const Mat4 m = ground_spec(cfloat(9.0f, 1.0f), 0.7f, 50.0f, 0.0f);
    EXPECT_NEAR(m(1, 1), std::norm(rv), 1e-6);
    EXPECT_NEAR(m(2, 2), std::norm(rh), 1e-6);
    // The minus sign offsets the opposite signs of rv and rh near normal incidence, which makes
    // this element positive there. The imaginary part enters (3,4) and (4,3) with opposite signs.
    EXPECT_NEAR(m(3, 3), -(rv * std::conj(rh)).real(), 1e-6);
    EXPECT_NEAR(m(3, 4), (rv * std::conj(rh)).imag(), 1e-6);
    EXPECT_NEAR(m(4, 3), -(rv * std::conj(rh)).imag(), 1e-6);
}

// With eps = 0 and theta = 0 the vertical coefficient (eps c - w) / (eps c + w) is 0/0, so the
// angle 0 checks that this case still gives 1 and no NaN.
TEST(GroundSpec, ASurfaceWithoutPermittivityIsAPerfectReflector) {
    for (float theta : {0.0f, 0.5f}) {
        const Mat4 m = ground_spec(cfloat(0.0f), theta, 100.0f, 0.0f);
        EXPECT_NEAR(m(1, 1), 1.0f, 1e-6) << theta;
        EXPECT_NEAR(m(2, 2), 1.0f, 1e-6) << theta;
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 4; ++i) EXPECT_TRUE(std::isfinite(m(i, j)));
    }
}

// Starts each test from bare soil seen at 0.5 rad with a 0.06 m wavelength, 0.5 cm rms height, 8
// cm correlation length and backscatter model 1. Tests change only what they are about.
class GroundLayerTest : public ::testing::Test {
protected:
    std::unique_ptr<Records> r = std::make_unique<Records>();
    std::ostringstream console_text;
    // Must stay declared after console_text, since members are initialised in declaration order
    // and this one is built from the stream.
    Console console{console_text};
    UnconvergedSeries series;
    GroundLayerTest() {
        r->config.l_surface_type(surface::soil) = true;
        r->config.surface_mod = 1;
        r->registry.surface.value(1) = 0.5f;
        r->registry.surface.value(2) = 8.0f;
        // The layer reads the conjugate entries, so the values go there with the positive
        // imaginary part that eps_rel is later expected to show.
        r->dielectric.c_dielectric(medium::conjugate(medium::soil)) = cfloat(12.0f, 2.0f);
        r->dielectric.c_dielectric(medium::conjugate(medium::water)) = cfloat(70.0f, 30.0f);
        set_angle(0.5f);
        r->sweep.radar.wavelength = 0.06f;
        r->sweep.radar.k0 = 2.0f * pi / 0.06f;
    }
    // The angle, its cosine and its sine are stored separately and have to agree, so tests change
    // them only through here.
    void set_angle(float theta) {
        r->sweep.radar.theta = theta;
        r->sweep.radar.mu = fcos(theta);
        r->sweep.radar.sin_theta = fsin(theta);
    }
    // Adds snow on top of the present surface; the soil switch stays on.
    void snow(cfloat eps, float depth) {
        r->config.l_surface_type(surface::snow) = true;
        r->dielectric.c_dielectric(medium::conjugate(medium::snow)) = eps;
        r->registry.snow.value(1) = depth;
    }
    void run() {
        ground_layer(r->registry, r->config, r->dielectric.c_dielectric, r->sweep, r->ground, console,
                     series);
    }
    const Mat4& specular() const { return r->ground.r_ground_mats.specular; }
    const Mat4& back() const { return r->ground.r_ground_mats.backscatter; }
};

TEST_F(GroundLayerTest, SnowSwitchWithoutDepthChangesNothing) {
    run();
    const GroundRecords bare = r->ground;
    snow(cfloat(1.6f, 0.01f), 0.0f);
    run();
    EXPECT_EQ(r->ground.r_ground_mats.specular, bare.r_ground_mats.specular);
    EXPECT_EQ(r->ground.r_ground_mats.backscatter, bare.r_ground_mats.backscatter);
    EXPECT_EQ(r->ground.theta_loc, 0.5f);
}

TEST_F(GroundLayerTest, LosslessSnowRefractsWithoutAttenuation) {
    snow(cfloat(1.69f, 0.0f), 0.5f);
    run();
    // Snell's law with n = sqrt(1.69) = 1.3: sin 0.5 / 1.3 = 0.369, a local angle of about 0.378
    // rad.
    EXPECT_NEAR(r->ground.theta_loc, std::asin(std::sin(0.5) / 1.3), 1e-6);
    EXPECT_NEAR(r->ground.eps_rel.real(), 12.0 / 1.69, 1e-5);
    // The soil is seen from within the snow, so its permittivity is divided by that of the snow
    // and the refracted angle is used. k0 stays the radar's own value, not multiplied by 1.3.
    const Mat4 expected = ground_spec(cdiv(cfloat(12.0f, 2.0f), cfloat(1.69f, 0.0f)), r->ground.theta_loc,
                                      r->sweep.radar.k0, 0.5f);
    EXPECT_EQ(specular(), expected);
}

TEST_F(GroundLayerTest, LossySnowScalesBothMatricesAndKeepsTheirPhases) {
    snow(cfloat(1.69f, 0.0f), 0.5f);
    run();
    // The reference has the same depth and real permittivity, so the ratios below contain little
    // but the attenuation.
    const GroundRecords lossless = r->ground;
    const cfloat eps_snow(1.69f, 0.02f);
    snow(eps_snow, 0.5f);
    run();
    // One factor 2 turns amplitude into power, the other counts the way down and up; the slant
    // path is depth / cos(theta_loc). With an imaginary index near 0.0077, tau is about 0.18.
    const double n_imag = std::sqrt(std::complex<double>(1.69, 0.02)).imag();
    const double tau =
        std::exp(-2.0 * 2.0 * r->sweep.radar.k0 * n_imag * 0.5 / std::cos(r->ground.theta_loc));
    EXPECT_NEAR(specular()(1, 1) / lossless.r_ground_mats.specular(1, 1), tau, 2e-3 * tau);
    EXPECT_NEAR(back()(2, 2) / lossless.r_ground_mats.backscatter(2, 2), tau, 2e-3 * tau);
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(r->ground.grnd_p_diff.specular(k), lossless.grnd_p_diff.specular(k), 0.05f);
}

TEST_F(GroundLayerTest, WaterAndSpecularSurfacesHaveNoDirectBackscatter) {
    r->config.l_surface_type(surface::soil) = false;
    r->config.l_surface_type(surface::water) = true;
    run();
    // The fixture still asks for model 1 here, yet water gives exactly zero. Soil reaches the same
    // result below through surface_mod 0, while its specular matrix remains.
    EXPECT_EQ(back(), Mat4{});
    EXPECT_EQ(r->ground.grnd_p_diff.backscatter, PhaseTriple{});
    EXPECT_EQ(r->ground.eps_rel, cfloat(70.0f, 30.0f));
    r->config.l_surface_type(surface::soil) = true;
    r->config.l_surface_type(surface::water) = false;
    r->config.surface_mod = 0;
    run();
    EXPECT_EQ(back(), Mat4{});
    EXPECT_GT(specular()(1, 1), 0.0f);
}

TEST_F(GroundLayerTest, GeometricalOpticsBackscatterIsFlippedIntoTheSolutionBasis) {
    set_angle(0.0f);
    run();
    // A unit matrix times Gamma0 / (8 pi m^2) at normal incidence.
    const double m2 = 2.0 * 0.005 * 0.005 / (0.08 * 0.08);
    const double expected = nadir_reflectivity(std::complex<double>(12.0, 2.0)) / (8.0 * 3.14159265 * m2);
    // The model itself gives negative third and fourth diagonal elements; after the flip all four
    // are positive.
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(back()(i, i), expected, 1e-5 * expected) << i;
}

TEST_F(GroundLayerTest, IceReflectsLikeAMirrorAndRefusesBackscatterModels) {
    r->config.l_surface_type(surface::soil) = false;
    r->config.l_surface_type(surface::ice) = true;
    r->config.surface_mod = 0;
    // A rough surface would lower the reflection below 1.
    r->registry.surface.value(1) = 0.0f;
    set_angle(0.0f);
    run();
    // The message does not end the run: the matrices are still filled, and their values are
    // checked next.
    EXPECT_EQ(console_text.str(), " ERROR in ground_layer --- bad surface type (b)\n");
    EXPECT_NEAR(specular()(1, 1), 1.0f, 1e-6);
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(std::isfinite(r->ground.grnd_p_diff.specular(k)));
    r->config.surface_mod = 2;
    try {
        run();
        // Reached only if run() returns without throwing. Catching by hand gives access to the
        // error code.
        ADD_FAILURE();
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.error_code, 50);
    }
}

}  // namespace
}  // namespace tarven
