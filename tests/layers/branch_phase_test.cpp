// The orientation walk of the crown constituents with amplitudes made up for the test, and the
// branch classes with their models: thresholds, the six classes, mirror images, isotropic
// averages and the two models' thin-branch limit.
#include "layers/branch_phase.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "common/stop.hpp"
#include "polarimetry/polarimetry.hpp"
#include "scattering/long_thin_cylinder.hpp"
#include "support/averages.hpp"
#include "support/matrices.hpp"

namespace tarven {
namespace {

using cdouble = std::complex<double>;

float k0_of(double ghz) { return static_cast<float>(2.0 * 3.14159265358979 * ghz * 1e9 / 299790016.0); }

using testing::amplitude_matrix;

// A grid of one orientation whose cell is a whole 2 pi of azimuth times one radian.
OrientationGrid single_cell_grid(float theta, float phi) {
    OrientationGrid g;
    g.sub[1] = {{1, theta, theta, 1.0f}, {1, phi, phi, 2.0f * pi}};
    return g;
}

// A distinct amplitude matrix for each of the six evaluations, told apart by the geometry.
CMat2 made_up(const ScatteringGeometry& g) {
    const float tag = g.theta_i + 2.0f * g.theta_s + 0.1f * g.phi_s;
    return amplitude_matrix({1.0f + tag, 0.5f}, {0.2f, -0.3f * tag}, {-0.1f, 0.4f}, {0.7f, tag});
}
CMat2 made_up_amplitude(const ScatteringGeometry& g, float, float, CylinderSeriesWorkspace&, Console&) {
    return made_up(g);
}

class Walk : public ::testing::Test {
protected:
    std::ostringstream text;
    Console console{text};
    ScatteringWorkers workers{3};
    const float theta_r = 0.6f, k0 = 30.0f;
    const std::array<ScatteringGeometry, 6> g = crown_geometries(theta_r, UpwardIncidence::azimuth_zero);
    ConstituentAverages walk(const OrientationGrid& grid, bool reciprocal,
                             std::function<float(float)> density) {
        const AverageRules rules{{" a ", " b ", " c "}, reciprocal, true};
        return orientation_average(grid, density, g, k0, rules, made_up_amplitude, workers, console);
    }
};

void expect_near(const Mat4& a, const Mat4& b) {
    for (std::size_t e = 0; e < Mat4::size(); ++e)
        EXPECT_NEAR(a.data()[e], b.data()[e], 1e-5f * (1 + std::fabs(b.data()[e])));
}

TEST_F(Walk, OneOrientationOfFullWeightGivesItsMatricesAndTheirMirrorImages) {
    const ConstituentAverages a = walk(single_cell_grid(0.4f, 0.3f), false, [](float) { return 1.0f; });
    for (int k = 1; k <= 4; ++k) {
        const CMat2 s = made_up(g[static_cast<std::size_t>(k - 1)]);
        Mat4 expected = stokes_sub(AmplitudeMatrix(s));
        add_scaled(expected, stokes_sub(AmplitudeMatrix(mirrored(AmplitudeMatrix(s)))), 1.0f);
        expect_near(a.phase(k), expected);
    }
    // M = i (2 pi / k0) <S>, the mean over the cell being S + mirrored S.
    for (int d = 1; d <= 2; ++d) {
        const CMat2 s = made_up(g[static_cast<std::size_t>(3 + d)]);
        const cfloat c(0.0f, 2.0f * pi / k0);
        EXPECT_LT(std::abs(a.m_mat(d)(1, 1) - c * 2.0f * s(1, 1)), 1e-6f);
        EXPECT_LT(std::abs(a.m_mat(d)(2, 2) - c * 2.0f * s(2, 2)), 1e-6f);
        EXPECT_EQ(a.m_mat(d)(1, 2), cfloat(0.0f, 0.0f));
        EXPECT_EQ(a.m_mat(d)(2, 1), cfloat(0.0f, 0.0f));
    }
    EXPECT_EQ(text.str(), " b 0.4 1\n");
}

TEST_F(Walk, ReciprocalEstimatesAverageThePairsTwoAndThree) {
    const ConstituentAverages a = walk(single_cell_grid(0.4f, 0.3f), true, [](float) { return 1.0f; });
    const CMat2 s2 = made_up(g[1]), s3 = made_up(g[2]);
    auto with_mirror = [](const CMat2& s) {
        Mat4 p = stokes_sub(AmplitudeMatrix(s));
        add_scaled(p, stokes_sub(AmplitudeMatrix(mirrored(AmplitudeMatrix(s)))), 1.0f);
        return p;
    };
    Mat4 expected2 = with_mirror(s2), expected3 = with_mirror(s3);
    add_scaled(expected2, with_mirror(reciprocal(AmplitudeMatrix(s3))), 1.0f);
    add_scaled(expected3, with_mirror(reciprocal(AmplitudeMatrix(s2))), 1.0f);
    expect_near(a.phase(2), scaled(expected2, 0.5f));
    expect_near(a.phase(3), scaled(expected3, 0.5f));
    expect_near(a.phase(1), with_mirror(made_up(g[0])));  // pairs 1 and 4 untouched
}

TEST_F(Walk, MirrorImagesCancelEveryCoCrossCouplingExactly) {
    const ConstituentAverages a = walk(orientation_grid(OrientationFamily::branch, 5), true, [](float theta) {
        return orientation_density(OrientationFamily::branch, 5, theta);
    });
    testing::expect_no_coupling(a);
}

TEST_F(Walk, ZeroDensityGivesZerosAndNoConsoleLines) {
    const ConstituentAverages a =
        walk(orientation_grid(OrientationFamily::branch, 1), true, [](float) { return 0.0f; });
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(a.phase(k), Mat4{});
    for (int d = 1; d <= 2; ++d) EXPECT_EQ(a.m_mat(d), CMat2{});
    EXPECT_EQ(text.str(), "");
}

TEST_F(Walk, EverySubrangeRowPrintsItsOwnLabelAndWeightsItsCells) {
    // Sub-ranges of 2 and 3 rows; the density doubles in sub-range 3, whose cells are half as wide.
    OrientationGrid grid;
    grid.sub[0] = {{2, 0.2f, 0.3f, 0.1f}, {3, 0.1f, 0.5f, 0.2f}};
    grid.sub[2] = {{3, 1.0f, 1.2f, 0.1f}, {3, 0.1f, 0.3f, 0.1f}};
    const ConstituentAverages a = walk(grid, false, [](float theta) { return theta < 0.5f ? 1.0f : 2.0f; });
    EXPECT_EQ(text.str(), " a 0.2 1\n a 0.3 1\n c 1 2\n c 1.1 2\n c 1.2 2\n");
    // The made-up amplitudes do not depend on orientation: 6 cells x 0.02 + 9 cells x 2 x 0.01.
    const float total_weight = (6 * 0.02f + 9 * 2 * 0.01f) / (2.0f * pi);
    const CMat2 s4 = made_up(g[3]);
    Mat4 expected = stokes_sub(AmplitudeMatrix(s4));
    add_scaled(expected, stokes_sub(AmplitudeMatrix(mirrored(AmplitudeMatrix(s4)))), 1.0f);
    expect_near(a.phase(4), scaled(expected, total_weight));
}

TEST_F(Walk, ClassesAreEvaluatedInTheRulesOrderAndOnlyThereWeightedUnlessDropped) {
    // Two classes; the second drops pair 2. Pairs 3 and 2 first, then the forward directions.
    std::vector<std::pair<int, std::size_t>> calls;
    ParticleClasses classes;
    classes.weights = {0.25f, 0.5f};
    classes.amplitude = [&](int n, int cell, const ScatteringGeometry& geometry, float, float,
                            CylinderSeriesWorkspace&, Console&) -> std::optional<CMat2> {
        const auto k = static_cast<std::size_t>(&geometry - g.data());
        calls.emplace_back(n, k);
        EXPECT_EQ(cell, static_cast<int>(k));  // the one orientation's six cells
        if (n == 1 && k == 1) return std::nullopt;
        return scaled(made_up(geometry), n == 0 ? 1.0f : 2.0f);
    };
    AverageRules rules{{" a ", " b ", " c "}, false, true};
    rules.evaluation_order = {2, 1, 4, 5};
    ScatteringWorkers one(1);
    const auto uniform = [](float) { return 1.0f; };
    const ConstituentAverages a =
        orientation_average(single_cell_grid(0.4f, 0.3f), uniform, g, k0, rules, classes, one, console);
    const std::vector<std::pair<int, std::size_t>> order{{0, 2}, {1, 2}, {0, 1}, {1, 1},
                                                         {0, 4}, {1, 4}, {0, 5}, {1, 5}};
    EXPECT_EQ(calls, order);
    EXPECT_EQ(a.phase(1), Mat4{});
    EXPECT_EQ(a.phase(4), Mat4{});
    // Class 2 has twice the amplitude (four times the phase matrix) at half the weight.
    Mat4 expected3 = stokes_sub(AmplitudeMatrix(made_up(g[2])));
    add_scaled(expected3, stokes_sub(AmplitudeMatrix(mirrored(AmplitudeMatrix(made_up(g[2]))))), 1.0f);
    expect_near(a.phase(3), scaled(expected3, 0.25f + 0.5f * 4.0f));
    Mat4 expected2 = stokes_sub(AmplitudeMatrix(made_up(g[1])));
    add_scaled(expected2, stokes_sub(AmplitudeMatrix(mirrored(AmplitudeMatrix(made_up(g[1]))))), 1.0f);
    expect_near(a.phase(2), scaled(expected2, 0.25f));
}

TEST(CrownGeometries, BranchesAndLeavesSeeTheUpwardWavesFromOppositeAzimuths) {
    const float t = 0.5f;
    const auto b = crown_geometries(t, UpwardIncidence::azimuth_zero);
    const auto l = crown_geometries(t, UpwardIncidence::azimuth_pi);
    // Pair 4 (backscatter) and the downward forward direction are the same for both.
    for (const std::size_t n : {1u, 3u, 5u}) {
        EXPECT_EQ(b[n].theta_i, pi - t);
        EXPECT_EQ(b[n].phi_i, 0.0f);
        EXPECT_EQ(l[n].phi_i, 0.0f);
        EXPECT_EQ(b[n].phi_s, l[n].phi_s);
    }
    EXPECT_EQ(b[3].theta_s, t);
    EXPECT_EQ(b[3].phi_s, pi);
    // Upward incident waves: from azimuth 0 into pi for branches, from pi into 0 for leaves.
    for (const std::size_t n : {0u, 2u}) {
        EXPECT_EQ(b[n].theta_i, t);
        EXPECT_EQ(b[n].phi_i, 0.0f);
        EXPECT_EQ(b[n].phi_s, pi);
        EXPECT_EQ(l[n].phi_i, pi);
        EXPECT_EQ(l[n].phi_s, 0.0f);
    }
    EXPECT_EQ(b[0].theta_s, pi - t);
    EXPECT_EQ(b[2].theta_s, t);
    EXPECT_EQ(l[4].phi_i, pi);
    EXPECT_EQ(l[4].phi_s, pi);  // forward
}

class Branches : public ::testing::Test {
protected:
    ScatteringWorkers workers{3};  // several threads: results must not depend on them
    std::ostringstream text;
    Console console{text};
    ConstituentAverages run(int branch_class, const BranchParameters& b, float theta_r, float k0) {
        return branch_phase(branch_class, b, theta_r, k0, workers, console);
    }
};

TEST_F(Branches, ModelThresholdsAreInclusive) {
    const float k0 = k0_of(1.25);
    const cfloat eps(20.0f, 6.0f);
    const float wavelength_cm = (2.0f * pi / k0) * 100.0f;
    const float diameter_threshold = (0.1f * wavelength_cm) / (fcabs(fcsqrt(eps)) * 2.0f * pi);
    const float length_threshold_m = 2.0f * wavelength_cm / 100.0f;
    // The length threshold is compared in cm: find the shortest length in m that reaches it.
    float at_length = length_threshold_m;
    while (100.0f * std::nextafter(at_length, 0.0f) >= 2.0f * wavelength_cm)
        at_length = std::nextafter(at_length, 0.0f);
    while (100.0f * at_length < 2.0f * wavelength_cm) at_length = std::nextafter(at_length, 1.0f);
    struct Case {
        float d, l;
        BranchModel model;
    };
    const Case cases[] = {
        {diameter_threshold, at_length, BranchModel::long_thin},
        {std::nextafter(diameter_threshold, 1.0f), at_length, BranchModel::resonant},
        {diameter_threshold, std::nextafter(at_length, 0.0f), BranchModel::resonant},
        {0.05f, 3.0f, BranchModel::long_thin},
        {2.0f, 3.0f, BranchModel::resonant},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(branch_model({c.d, c.l, eps, 1}, k0) == BranchModel::long_thin,
                  c.model == BranchModel::long_thin)
            << c.d << " cm, " << c.l << " m";
    }
}

TEST_F(Branches, LongThinClassPrintsItsModelAndHasEqualUpwardAndDownwardPairs) {
    // A cylinder population is symmetric under reflection through the horizontal plane, which
    // takes pair 3 (upward into upward) into pair 2 (downward into downward).
    const float k0 = k0_of(1.25);
    const ConstituentAverages a = run(1, {0.05f, 2.0f, cfloat(20.0f, 6.0f), 1}, 0.6f, k0);
    EXPECT_EQ(text.str().rfind(" Primary branch, resonant = 0\n", 0), 0u);
    EXPECT_NEAR(a.phase(2)(1, 1) / a.phase(3)(1, 1), 1.0f, 0.03f);
    EXPECT_NEAR(a.phase(2)(2, 2) / a.phase(3)(2, 2), 1.0f, 0.03f);
}

TEST_F(Branches, SixClassesGiveIdenticalResultsWithTheirOwnLabels) {
    const float k0 = k0_of(5.3);
    const BranchParameters b{1.0f, 0.5f, cfloat(15.0f, 5.0f), 4};
    const ConstituentAverages first = run(1, b, 0.7f, k0);
    const std::string first_text = text.str();
    const char* labels[] = {" Secondary branch, resonant = 1\n branch 2a thetac,pdf = ",
                            " 3rd branch, resonant = 1\n branch 3a thetac,pdf = ",
                            "4th branch, resonant = 1\n branch 4a thetac,pdf = ",
                            " 5rd branch, resonant = 1\n branch 5a thetac,pdf = ",
                            " 6rd branch, resonant = 1\n branch 6a thetac,pdf = "};
    EXPECT_EQ(first_text.rfind(" Primary branch, resonant = 1\n branch 1 thetac,pdf = ", 0), 0u);
    for (int c = 2; c <= 6; ++c) {
        text.str("");
        const ConstituentAverages a = run(c, b, 0.7f, k0);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(a.phase(k), first.phase(k)) << c;
        EXPECT_EQ(a.m_mat, first.m_mat) << c;
        EXPECT_EQ(text.str().rfind(labels[c - 2], 0), 0u) << text.str().substr(0, 80);
        // Code 4 has positive densities in sub-ranges 1 and 2 only.
        EXPECT_NE(text.str().find(" branch " + std::to_string(c) + "b thetac,pdf = "), std::string::npos);
    }
}

TEST_F(Branches, IsotropicDipolesMatchTheirAnalyticAverages) {
    // Uniformly oriented long thin cylinders (code 1 over a hemisphere is the whole sphere for an
    // axis): p . alpha . q = alpha_x (p . q) + (alpha_z - alpha_x)(p . c)(q . c), and over the
    // sphere <(v.c)^2> = 1/3. The forward amplitude has no length mismatch at all.
    const float k0 = k0_of(1.25);
    const cdouble eps(20.0, 6.0);
    const BranchParameters b{0.05f, 2.0f, cfloat(20.0f, 6.0f), 1};
    ASSERT_EQ(branch_model(b, k0), BranchModel::long_thin);
    const ConstituentAverages a = run(1, b, 0.6f, k0);
    const double r = 0.00025, length = 2.0;
    const cdouble axial = 3.14159265358979 * r * r * (eps - 1.0), transverse = 2.0 * axial / (eps + 1.0);
    const cdouble mean_forward =
        0.25 * k0 * k0 * length / (4.0 * 3.14159265358979) * (transverse + (axial - transverse) / 3.0);
    const cdouble m_expected = cdouble(0.0, 2.0 * 3.14159265358979 / k0) * mean_forward;
    for (int d = 1; d <= 2; ++d) {
        for (int p = 1; p <= 2; ++p) {
            EXPECT_LT(std::abs(cdouble(a.m_mat(d)(p, p)) - m_expected), 0.01 * std::abs(m_expected))
                << d << p;
        }
    }
    // The backscatter of an isotropic population does not depend on the polarisation plane.
    EXPECT_NEAR(a.phase(4)(1, 1) / a.phase(4)(2, 2), 1.0f, 0.02f);
}

TEST_F(Branches, ThinResonantBranchHasFourTimesTheLongThinAmplitude) {
    // Both models describe a thin branch by its quasi-static polarisabilities; the long thin
    // cylinder carries the factor 0.25 of its formula, so across the length threshold the
    // extinction drops by 4 and the backscatter by 16 (12 dB).
    const float k0 = k0_of(1.25);
    const cfloat eps(20.0f, 6.0f);
    const float wavelength_m = 2.0f * pi / k0;
    const BranchParameters resonant{0.05f, 1.99f * wavelength_m, eps, 1};
    const BranchParameters long_thin{0.05f, 2.0f * wavelength_m * 1.0001f, eps, 1};
    ASSERT_EQ(branch_model(resonant, k0), BranchModel::resonant);
    ASSERT_EQ(branch_model(long_thin, k0), BranchModel::long_thin);
    const ConstituentAverages r = run(1, resonant, 0.6f, k0), t = run(1, long_thin, 0.6f, k0);
    const float length_ratio = long_thin.length_m / resonant.length_m;
    for (int p = 1; p <= 2; ++p) {
        EXPECT_NEAR(r.m_mat(1)(p, p).real() / t.m_mat(1)(p, p).real() * length_ratio, 4.0f, 0.2f) << p;
    }
    EXPECT_NEAR(10.0f * std::log10(r.phase(4)(1, 1) / t.phase(4)(1, 1)), 12.0f, 1.0f);
}

TEST_F(Branches, BadOrientationCodeIsError110) {
    for (const int code : {0, 15, 16, 19}) {
        try {
            run(3, {1.0f, 0.5f, cfloat(15.0f, 5.0f), code}, 0.7f, k0_of(1.25));
            ADD_FAILURE() << code;
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.error_code, 110);
        }
    }
}

TEST_F(Branches, ZeroDiameterResonantBranchScattersNothing) {
    const ConstituentAverages a = run(2, {0.0f, 0.3f, cfloat(15.0f, 5.0f), 1}, 0.7f, k0_of(5.3));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(a.phase(k), Mat4{});
    for (int d = 1; d <= 2; ++d) EXPECT_EQ(a.m_mat(d), CMat2{});
}

}  // namespace
}  // namespace tarven
