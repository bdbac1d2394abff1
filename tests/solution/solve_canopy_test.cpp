#include "solution/solve_canopy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "layers/crown_layer.hpp"
#include "layers/propagation.hpp"
#include "layers/trunk_layer.hpp"
#include "output/result_records.hpp"
#include "polarimetry/polarimetry.hpp"

namespace tarven {
namespace {

Mat4 identity() {
    Mat4 m;
    for (int i = 1; i <= 4; ++i) m(i, i) = 1.0f;
    return m;
}

// A matrix with distinct, non-symmetric entries.
Mat4 sample(float scale) {
    Mat4 m;
    for (int j = 1; j <= 4; ++j) {
        for (int i = 1; i <= 4; ++i) m(i, j) = scale * static_cast<float>(1 + i + 3 * j + i * j % 5);
    }
    return m;
}

void expect_matrix_near(const Mat4& actual, const Mat4& expected, float relative) {
    float norm = 0.0f;
    for (int j = 1; j <= 4; ++j) {
        for (int i = 1; i <= 4; ++i) norm = std::max(norm, std::fabs(expected(i, j)));
    }
    for (int j = 1; j <= 4; ++j) {
        for (int i = 1; i <= 4; ++i)
            EXPECT_NEAR(actual(i, j), expected(i, j), relative * norm) << i << "," << j;
    }
}

TEST(DepthFactor, ClosedFormsAndTheirLimits) {
    const float d = 8.0f, mu = 0.8f;
    const cfloat a(0.3f, 0.05f), b(0.1f, -0.02f);
    // Opposite directions: the integral of exp(-(a + b) s / mu).
    const std::complex<double> w = (std::complex<double>(a) + std::complex<double>(b)) / 0.8;
    const std::complex<double> opposite = (1.0 - std::exp(-w * 8.0)) / w;
    const cfloat f_opposite = depth_factor(a, b, d, mu, true, false);
    EXPECT_NEAR(f_opposite.real(), opposite.real(), 1e-5);
    EXPECT_NEAR(f_opposite.imag(), opposite.imag(), 1e-5);
    // Same direction, distinct modes.
    const std::complex<double> ea = std::exp(-std::complex<double>(a) * 10.0),
                               eb = std::exp(-std::complex<double>(b) * 10.0);
    const std::complex<double> same = (ea - eb) / ((std::complex<double>(b) - std::complex<double>(a)) / 0.8);
    const cfloat f_same = depth_factor(a, b, d, mu, false, false);
    EXPECT_NEAR(f_same.real(), same.real(), 1e-5);
    EXPECT_NEAR(f_same.imag(), same.imag(), 1e-5);
    // Diagonal and nearly equal pairs take the degenerate form d exp(-a d / mu).
    const cfloat degenerate = d * fcexp(-a * d / mu);
    EXPECT_EQ(depth_factor(a, a, d, mu, false, true), degenerate);
    EXPECT_EQ(depth_factor(a, a * (1.0f + 4e-6f), d, mu, false, false), degenerate);
    EXPECT_NE(depth_factor(a, a * (1.0f + 1e-4f), d, mu, false, false), degenerate);
}

TEST(DepthFactor, ZeroEigenvaluesOfAnEmptyLayerGiveTheDepth) {
    const cfloat zero(0.0f), b(0.2f, 0.0f);
    EXPECT_EQ(depth_factor(zero, zero, 5.0f, 0.5f, true, false), cfloat(5.0f));
    EXPECT_EQ(depth_factor(zero, zero, 5.0f, 0.5f, false, false), cfloat(5.0f));
    // One attenuated mode and one that is not: the integral of exp(-b s / mu).
    const cfloat f = depth_factor(zero, b, 5.0f, 0.5f, false, false);
    EXPECT_NEAR(f.real(), (1.0 - std::exp(-0.2 * 10.0)) / 0.4, 1e-5);
    EXPECT_TRUE(std::isfinite(depth_factor(b, zero, 5.0f, 0.5f, false, false).real()));
}

class SolutionTest : public ::testing::Test {
protected:
    std::unique_ptr<Records> r = std::make_unique<Records>();
    float mu = 0.0f;

    SolutionTest() {
        r->registry.canopy.value(2) = 6.0f;  // crown depth
        r->registry.canopy.value(3) = 9.0f;  // trunk height
        r->sweep.radar.k0 = 100.0f;
        r->sweep.radar.theta = 0.6f;
        r->sweep.radar.mu = mu = fcos(0.6f);
        r->ground.r_ground_mats.specular = identity();
        r->ground.r_ground_mats.backscatter = sample(1e-3f);
        // Empty layers: zero M matrices give identity transmissivities.
        propagate_layer(6.0f, mu, 100.0f, r->crown.layer);
        propagate_layer(9.0f, mu, 100.0f, r->trunk.layer);
    }
    void solve(bool crown_present, bool trunks) {
        r->config.l_configure(configure::present(constituent::trunk)) = trunks;
        solve_canopy(crown_present, r->config, r->registry, r->sweep, r->ground, r->crown, r->trunk,
                     r->solution);
    }
    const Mat4& term(int k) const { return r->solution.stokes_mats(k + 1); }
};

TEST_F(SolutionTest, BareGroundIsTheDirectGroundTermAlone) {
    solve(false, false);
    Mat4 expected;
    for (int j = 1; j <= 4; ++j) {
        for (int i = 1; i <= 4; ++i) expected(i, j) = r->ground.r_ground_mats.backscatter(i, j) / mu;
    }
    EXPECT_EQ(term(7), expected);
    EXPECT_EQ(r->solution.stokes_mats(1), expected);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(term(k), Mat4{}) << k;
    EXPECT_EQ(r->solution.canopy_ext(1), identity());
    EXPECT_EQ(r->solution.phase_diff_mats(1), phase_diff(expected));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(r->solution.a_phase_diffs(k), PhaseTriple{}) << k;
    EXPECT_EQ(r->solution.a_phase_diffs(7), phase_diff(r->ground.r_ground_mats.backscatter));
}

TEST_F(SolutionTest, IsotropicCrownScattersWithTheDepthIntegratedAttenuation) {
    // M = diag(m, m), m = -kappa / 2: an isotropic extinction kappa in every Stokes element.
    const float kappa = 0.15f, d = 6.0f;
    for (int dir = 1; dir <= 2; ++dir) {
        r->crown.layer.mmats(dir)(1, 1) = cfloat(-kappa / 2);
        r->crown.layer.mmats(dir)(2, 2) = cfloat(-kappa / 2);
    }
    propagate_layer(d, mu, 100.0f, r->crown.layer);
    for (int pair = 1; pair <= 4; ++pair)
        r->crown.crown_phase(pair, crown_slot::total) = PhaseMatrix(sample(1e-4f * pair));
    solve(true, false);

    const double attenuation = std::exp(-kappa * d / mu);  // one-way slant transmissivity
    const double two_way = (1.0 - attenuation * attenuation) / (2.0 * kappa / mu);
    const double one_way = d * attenuation;
    auto scaled = [](const Mat4& m, double f) {
        Mat4 s;
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 4; ++i) s(i, j) = static_cast<float>(f * m(i, j));
        return s;
    };
    const auto& p = r->crown.crown_phase;
    const Mat4 t = scaled(identity(), attenuation);
    // Direct crown: flip(P4) integrated over the two-way path, divided by mu.
    expect_matrix_near(term(4), scaled(flip_stokes(p(4, 1)), two_way / mu), 2e-5f);
    // Crown-ground: P3 R T over the one-way integral; ground-crown: T R P2.
    expect_matrix_near(term(2), scaled(p(3, 1) * t, one_way / mu), 2e-5f);
    expect_matrix_near(term(3), scaled(t * p(2, 1), one_way / mu), 2e-5f);
    // Ground-crown-ground: flip(T P1 T) over the two-way integral.
    expect_matrix_near(term(1), scaled(flip_stokes(t * p(1, 1) * t), two_way / mu), 2e-5f);
    // The ground seen through the crown twice.
    expect_matrix_near(term(7), scaled(r->ground.r_ground_mats.backscatter, attenuation * attenuation / mu),
                       2e-5f);
}

// Matrices in double for the products formed in the test.
using D4 = std::array<std::array<double, 4>, 4>;
D4 widened(const Mat4& m) {
    D4 d{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) d[i][j] = m(i + 1, j + 1);
    return d;
}
D4 operator*(const D4& a, const D4& b) {
    D4 c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}
Mat4 narrowed(const D4& d) {
    Mat4 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m(i + 1, j + 1) = static_cast<float>(d[i][j]);
    return m;
}

// The trunk layer's transmissivity over the slant path of depth z in direction dir.
D4 trunk_transmissivity(const LayerRecords& layer, int dir, double z, float mu) {
    const LayerModes& m = layer.modes(dir);
    return widened(exp_mat(m.lambda, m.q, m.q_inverse, static_cast<float>(-z / mu)));
}

TEST_F(SolutionTest, TrunkTermsAreTheDepthIntegralsOfTheirPathsThroughBothLayers) {
    // Polarisation-dependent extinction in both layers, coupled in the trunk layer, a ground
    // reflection and phase matrices without symmetry, so that no two factors of a path commute.
    auto set_layer = [&](LayerRecords& layer, float height, float kv, float kh, float phase,
                         cfloat coupling) {
        for (int dir = 1; dir <= 2; ++dir) {
            layer.mmats(dir)(1, 1) = cfloat(-kv / 2, phase);
            layer.mmats(dir)(2, 2) = cfloat(-kh / 2, -phase);
            layer.mmats(dir)(1, 2) = coupling;
            layer.mmats(dir)(2, 1) = 0.5f * std::conj(coupling);
        }
        propagate_layer(height, mu, 100.0f, layer);
    };
    set_layer(r->crown.layer, 6.0f, 0.05f, 0.09f, 0.01f, cfloat(0.0f, 0.0f));
    set_layer(r->trunk.layer, 9.0f, 0.02f, 0.06f, 0.004f, cfloat(0.003f, 0.001f));
    r->ground.r_ground_mats.specular = sample(0.05f);
    r->trunk.trunk_phase(3) = PhaseMatrix(sample(1e-4f));  // upward into upward
    r->trunk.trunk_phase(4) =
        PhaseMatrix(scaled(flip_stokes(sample(7e-5f)), 1.0f));  // downward into downward
    solve(true, true);

    // B = int_0^d T(d - s) P T(s) ds by the composite three-point (parabolic) rule with the layer's
    // own transmissivity.
    const double d = 9.0;
    auto depth_integral = [&](const Mat4& p, int dir) {
        const int n = 400;
        D4 sum{};
        for (int k = 0; k <= n; ++k) {
            const double s = d * k / n, w = (k == 0 || k == n) ? 1 : (k % 2 ? 4 : 2);
            const D4 f = trunk_transmissivity(r->trunk.layer, dir, d - s, mu) * widened(p) *
                         trunk_transmissivity(r->trunk.layer, dir, s, mu);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) sum[i][j] += w * f[i][j] * d / (3.0 * n);
        }
        return sum;
    };
    const D4 b5 = depth_integral(r->trunk.trunk_phase(4), 2), b6 = depth_integral(r->trunk.trunk_phase(3), 1);
    const D4 tcu = widened(r->crown.layer.ext(1)), tcd = widened(r->crown.layer.ext(2));
    const D4 ttu = widened(r->trunk.layer.ext(1)), ttd = widened(r->trunk.layer.ext(2));
    const D4 ground = widened(r->ground.r_ground_mats.specular);
    // Trunk-ground: down through the crown, scattered in the trunk layer, reflected, and up
    // through both layers; ground-trunk: the reverse order of ground and trunk.
    D4 trunk_ground = tcu * ttu * ground * b5 * tcd, ground_trunk = tcu * b6 * ground * ttd * tcd;
    for (auto* t : {&trunk_ground, &ground_trunk})
        for (auto& row : *t)
            for (double& x : row) x /= mu;
    expect_matrix_near(term(5), narrowed(trunk_ground), 1e-4f);
    expect_matrix_near(term(6), narrowed(ground_trunk), 1e-4f);
}

TEST(FormatOutput, DecibelsAndMissingTerms) {
    SweepState sweep;
    sweep.radar.mu = 0.5f;
    SolutionRecords solution;
    solution.stokes_mats(1)(1, 1) = 0.1f / (4.0f * pi * 0.5f);
    solution.stokes_mats(8)(2, 2) = 0.01f / (4.0f * pi * 0.5f);
    solution.stokes_mats(8)(1, 2) = -1e-9f;
    OutputRecords out;
    format_output(sweep, solution, out);
    EXPECT_NEAR(out.sigma_0.total(1, 1), 0.1f, 1e-8f);
    EXPECT_NEAR(out.sigma_0.total_db(1, 1), -10.0f, 1e-5f);
    EXPECT_NEAR(out.sigma_0.term_db(7)(2, 2), -20.0f, 1e-5f);
    EXPECT_EQ(out.sigma_0.term(7)(2, 1), 0.0f);
    EXPECT_EQ(out.sigma_0.term_db(7)(2, 1), -999.99f);  // exactly zero
    EXPECT_EQ(out.sigma_0.term_db(7)(1, 2), -999.99f);  // negative
    EXPECT_EQ(out.sigma_0.term_db(1)(1, 1), -999.99f);
}

}  // namespace
}  // namespace tarven
