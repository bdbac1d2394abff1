#include "layers/trunk_layer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "distributions/trunk_size.hpp"
#include "polarimetry/polarimetry.hpp"
#include "scattering/finite_cylinder.hpp"

namespace tarven {
namespace {

float max_abs(const Mat4& m) {
    float v = 0.0f;
    for (std::size_t n = 0; n < Mat4::size(); ++n) v = std::max(v, std::fabs(m.data()[n]));
    return v;
}

void expect_near(const Mat4& actual, const Mat4& expected, float relative) {
    const float norm = max_abs(expected);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i)
            EXPECT_NEAR(actual(i, j), expected(i, j), relative * norm) << i << "," << j;
}

class TrunkLayerTest : public ::testing::Test {
protected:
    std::unique_ptr<Records> r = std::make_unique<Records>();
    ScatteringWorkers workers{3};  // several threads: results must not depend on them
    std::ostringstream console_text;
    Console console{console_text};
    UnconvergedSeries series;
    StageMemo memo;  // none: the stage computes when its switch is set

    TrunkLayerTest() {
        r->config.l_configure(configure::present(constituent::trunk)) = true;
        r->config.i_pdf(9) = 1;  // vertical trunks
        r->registry.trunk.value(3) = 25.0f;
        r->registry.canopy.value(1) = 0.1f;
        r->registry.canopy.value(3) = 10.0f;
        r->dielectric.c_dielectric(medium::conjugate(medium::trunk)) = cfloat(12.0f, 4.0f);
        const float theta = 0.6f;
        r->sweep.radar.theta = theta;
        r->sweep.radar.mu = fcos(theta);
        r->sweep.radar.sin_theta = fsin(theta);
        r->sweep.radar.k0 = 2.0f * pi * 1.25e9f / speed_of_light;
        r->sweep.l_flags(flag::trunk_scattering) = true;
    }
    void run() {
        trunk_layer(r->config, r->registry, r->dielectric.c_dielectric, r->sweep, r->trunk, workers, console,
                    series, memo);
    }
    CMat2 amplitude(float theta_i, float theta_s, float phi_s, float theta_c = 0.0f, float phi_c = 0.0f) {
        const CylinderData cyl{25.0f, 10.0f, r->sweep.radar.k0, cfloat(12.0f, 4.0f)};
        return resonant_cyl_scat_mat(cyl, theta_i, 0.0f, theta_s, phi_s, theta_c, phi_c, workers.workspace(0),
                                     console)
            .s;
    }
};

TEST_F(TrunkLayerTest, VerticalTrunksAverageTheDirectAndReciprocalEstimatesWithoutMirrorImage) {
    run();
    // The vertical orientation carries density x cell = 11.4592 x (5 deg x 360 deg) = 2 pi.
    const float theta = 0.6f;
    const CMat2 s_a = amplitude(theta, theta, pi);
    const CMat2 s_b = amplitude(pi - theta, pi - theta, pi);
    Mat4 expected_up = stokes_sub(AmplitudeMatrix(s_a));
    add_scaled(expected_up, stokes_sub(AmplitudeMatrix(reciprocal(AmplitudeMatrix(s_b)))), 1.0f);
    expected_up = scaled(expected_up, 0.5f / 10.0f);
    expect_near(r->trunk.trunk_phase(1), expected_up, 1e-4f);
    EXPECT_EQ(console_text.str().find("thetac"), console_text.str().rfind("thetac"));  // one orientation

    // M per unit area density: i / (h k0) x (density x cell) x S_forward.
    const CMat2 forward = amplitude(theta, theta, 0.0f);
    const cfloat c = cfloat(0.0f, 1.0f) / (10.0f * r->sweep.radar.k0) * (11.4592f * 0.0872665f * 2.0f * pi);
    EXPECT_NEAR(std::abs(r->trunk.trunk_m_mat(1)(1, 1) - c * forward(1, 1)), 0.0f,
                1e-4f * std::abs(c * forward(1, 1)));
}

// 8 m thick trunks at 1.25 GHz: no Bessel starting order below 500; the evaluations are counted
// with the trunks' values.
TEST_F(TrunkLayerTest, SeriesThatRanOutOfTermsNameTheTrunks) {
    r->registry.trunk.value(3) = 800.0f;
    r->registry.sensor.value(1) = 34.4f;
    r->sweep.radar.frequency = 1.25e9f;
    r->dielectric.c_dielectric(medium::conjugate(medium::trunk)) = cfloat(20.0f, 7.0f);
    run();
    const std::string line = " ** No maximum value for N reached **  \n";
    long long lines = 0;
    for (std::size_t at = console_text.str().find(line); at != std::string::npos;
         at = console_text.str().find(line, at + 1)) {
        ++lines;
    }
    const UnconvergedSeries::Kind& bessel =
        series.kinds[static_cast<std::size_t>(Series::bessel_start_order)];
    EXPECT_GT(lines, 0);
    EXPECT_EQ(bessel.evaluations, lines);
    EXPECT_EQ(bessel.first,
              "trunks: diameter (cm) 800, height (m) 10, permittivity (20, 7) at 1.25 GHz and look angle "
              "34.4 degrees");
}

TEST_F(TrunkLayerTest, TreeDensityReweightsWithoutRecomputingTheScattering) {
    run();
    const TrunkRecords once = r->trunk;
    r->registry.canopy.value(1) = 0.2f;
    r->sweep.l_flags(flag::trunk_scattering) = false;  // only the tree density changed
    const std::string before = console_text.str();
    run();
    EXPECT_EQ(console_text.str(), before);  // no orientation was visited
    EXPECT_EQ(r->trunk.trunk_phase(1), once.trunk_phase(1));
    EXPECT_EQ(r->trunk.trunk_m_mat(1), once.trunk_m_mat(1));
    EXPECT_EQ(r->trunk.trunk_phase(3), scaled(once.trunk_phase(1), 0.2f));
    EXPECT_EQ(r->trunk.layer.mmats(2), scaled(once.trunk_m_mat(2), 0.2f));
    // Twice the trunks, twice the extinction: the transmissivity is squared.
    EXPECT_NEAR(r->trunk.layer.ext(1)(1, 1), once.layer.ext(1)(1, 1) * once.layer.ext(1)(1, 1), 1e-5f);
    EXPECT_LT(once.layer.ext(1)(1, 1), 1.0f);
}

TEST_F(TrunkLayerTest, TiltedTrunksAddMirrorImagesThatCancelTheCrossPolarisedForwardScattering) {
    r->config.i_pdf(9) = 2;  // cos^8 about the vertical
    run();
    for (int d = 1; d <= 2; ++d) {
        const CMat2& m = r->trunk.trunk_m_mat(d);
        EXPECT_GT(std::abs(m(1, 1)), 0.0f);
        EXPECT_LT(std::abs(m(1, 2)), 1e-6f * std::abs(m(1, 1))) << d;
        EXPECT_LT(std::abs(m(2, 1)), 1e-6f * std::abs(m(2, 2))) << d;
    }
    // Extinction is positive in both directions and the layer attenuates.
    EXPECT_GT(r->trunk.layer.kappa(1)(1, 1), 0.0f);
    EXPECT_LT(r->trunk.layer.ext(2)(2, 2), 1.0f);
}

TEST_F(TrunkLayerTest, HistogramClassesAreWeightedByDensityAndWidth) {
    r->config.l_configure(configure::size_distribution(constituent::trunk)) = true;
    r->config.i_pdf_size(9) = 1;
    auto& h = r->config.trunk_hist;
    h.bins = 1;
    h.diameter(1) = 20.0f;
    h.width(1) = 4.0f;
    h.density(1) = 0.25f;  // one class of unit area
    run();
    const TrunkRecords one = r->trunk;
    // The same trunks split into two equal classes.
    h.bins = 2;
    h.diameter(2) = 20.0f;
    h.width(2) = 4.0f;
    h.density(1) = h.density(2) = 0.125f;
    run();
    expect_near(r->trunk.trunk_phase(1), one.trunk_phase(1), 1e-6f);
    expect_near(r->trunk.trunk_phase(2), one.trunk_phase(2), 1e-6f);
    EXPECT_GT(max_abs(one.trunk_phase(1)), 0.0f);
}

// Trunks of 8 cm and more are given the height 7.44368 m of the histogram classes, so a stand of
// that height has the same cylinders in both modes.
class SizeModeTest : public TrunkLayerTest {
protected:
    SizeModeTest() {
        r->config.i_pdf(9) = 2;  // tilted: every orientation but the vertical has a mirror image
        r->registry.canopy.value(3) = trunk_height_of_diameter(25.0f);
        r->sweep.radar.k0 = 2.0f * pi * 5.3e9f / speed_of_light;
    }
    void histogram(std::initializer_list<std::array<float, 3>> bins) {  // diameter, density, width
        r->config.l_configure(configure::size_distribution(constituent::trunk)) = true;
        r->config.i_pdf_size(9) = 1;
        auto& h = r->config.trunk_hist;
        h.bins = 0;
        for (const auto& b : bins) {
            ++h.bins;
            h.diameter(h.bins) = b[0];
            h.density(h.bins) = b[1];
            h.width(h.bins) = b[2];
        }
    }
    TrunkRecords single(float diameter) {
        r->config.l_configure(configure::size_distribution(constituent::trunk)) = false;
        r->registry.trunk.value(3) = diameter;
        run();
        return r->trunk;
    }
};

TEST_F(SizeModeTest, OneClassOfTheTrunksSizeGivesTheSingleCylinderResults) {
    const TrunkRecords one = single(25.0f);
    histogram({{25.0f, 0.5f, 2.0f}});  // density x width = 1 exactly
    run();
    for (int d = 1; d <= 2; ++d) {
        EXPECT_EQ(r->trunk.trunk_phase(d), one.trunk_phase(d)) << d;
        EXPECT_EQ(r->trunk.trunk_m_mat(d), one.trunk_m_mat(d)) << d;
        // The mirror images cancel the cross-polarised forward scattering in both modes (up to
        // the rounding residue of the vertical orientation, which has no mirror image).
        const CMat2& m = r->trunk.trunk_m_mat(d);
        EXPECT_LT(std::abs(m(1, 2)), 1e-6f * std::abs(m(1, 1)));
        EXPECT_LT(std::abs(m(2, 1)), 1e-6f * std::abs(m(2, 2)));
    }
    for (int d = 1; d <= 2; ++d) expect_near(r->trunk.layer.ext(d), one.layer.ext(d), 1e-6f);
}

TEST_F(SizeModeTest, ClassesAddAsTheirSingleCylinderStandsWeightedByDensityTimesWidth) {
    const TrunkRecords thin = single(20.0f), thick = single(30.0f);
    histogram({{20.0f, 0.1f, 5.0f}, {30.0f, 0.06f, 5.0f}});  // weights 0.5 and 0.3
    run();
    for (int d = 1; d <= 2; ++d) {
        Mat4 expected = scaled(thin.trunk_phase(d), 0.5f);
        add_scaled(expected, thick.trunk_phase(d), 0.3f);
        expect_near(r->trunk.trunk_phase(d), expected, 1e-5f);
        for (int p = 1; p <= 2; ++p) {
            const cfloat m = 0.5f * thin.trunk_m_mat(d)(p, p) + 0.3f * thick.trunk_m_mat(d)(p, p);
            EXPECT_LT(std::abs(r->trunk.trunk_m_mat(d)(p, p) - m), 1e-5f * std::abs(m)) << d << p;
        }
    }
}

TEST_F(TrunkLayerTest, WithoutTrunksTheLayerIsTransparent) {
    r->config.l_configure(configure::present(constituent::trunk)) = false;
    r->sweep.l_flags(flag::trunk_scattering) = false;
    r->trunk.trunk_phase(3)(1, 1) = 5.0f;  // left from an earlier deck state
    run();
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(r->trunk.trunk_phase(n), Mat4{});
    Mat4 identity;
    for (int i = 1; i <= 4; ++i) identity(i, i) = 1.0f;
    EXPECT_EQ(r->trunk.layer.ext(1), identity);
    EXPECT_EQ(r->trunk.layer.prop_p(2), PhaseTriple{});
}

}  // namespace
}  // namespace tarven
