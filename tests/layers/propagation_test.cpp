#include "layers/propagation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>

#include "polarimetry/polarimetry.hpp"

namespace tarven {
namespace {

using cdouble = std::complex<double>;
using Real4 = std::array<std::array<double, 4>, 4>;  // [row - 1][column - 1]

constexpr double eps = std::numeric_limits<float>::epsilon();
constexpr float k0_l_band = 26.2f;   // 1.25 GHz, rad/m
constexpr float k0_c_band = 104.8f;  // 5 GHz, rad/m
const float height = 10.0f;          // m
const float mu = static_cast<float>(std::cos(30.0 * 3.14159265358979323846 / 180.0));
const float slant_depth = -(height / mu);

// k0 enters the propagation constants of the coupled waves and cancels in the eigenvalues,
// so the phase rates carry a rounding of order eps k0 rather than eps |K|.
double eigen_tolerance(float k0) { return 16 * eps + 4 * eps * k0; }           // relative to |K| |q|
double transmissivity_tolerance(float k0) { return 16 * eps + 2 * eps * k0; }  // over the 11.5 m path

CMat2 m_matrix(cfloat vv, cfloat hv, cfloat vh, cfloat hh) {
    CMat2 m;
    m(1, 1) = vv;
    m(2, 1) = hv;
    m(1, 2) = vh;
    m(2, 2) = hh;
    return m;
}

// Forward-scattering matrices of lossy layers (per metre): Re m_vv, Re m_hh < 0, extinction
// -2 Re m between 0.01 and 1 per metre.
const CMat2 tilted_branches =
    m_matrix({-0.060f, 0.250f}, {0.003f, 0.002f}, {0.004f, -0.003f}, {-0.030f, 0.120f});
const CMat2 strong_coupling =
    m_matrix({-0.150f, 0.050f}, {-0.025f, 0.035f}, {0.030f, 0.020f}, {-0.100f, -0.080f});
const CMat2 v_lossier_weak_coupling =
    m_matrix({-0.200f, 0.100f}, {0.0005f, -0.001f}, {0.002f, 0.001f}, {-0.050f, 0.020f});
const CMat2 h_lossier = m_matrix({-0.040f, 0.060f}, {0.004f, 0.005f}, {-0.006f, 0.002f}, {-0.120f, 0.150f});
// Nearly one-way coupling with Re d < 0: the principal root gives d + r = -2 m_hv m_vh / d
// to first order, far below the rounding of d.
const CMat2 nearly_one_way =
    m_matrix({-0.060f, 0.250f}, {3e-9f, 2e-9f}, {0.004f, -0.003f}, {-0.030f, 0.120f});
// One-way coupling: r = +/-d, and the principal root is -d when Re d < 0, so that d + r
// vanishes up to rounding (exactly, when d is real).
const CMat2 one_way_hv_zero = m_matrix({-0.080f, 0.150f}, {}, {0.010f, -0.004f}, {-0.030f, 0.050f});
const CMat2 one_way_vh_zero = m_matrix({-0.080f, 0.150f}, {0.006f, 0.003f}, {}, {-0.030f, 0.050f});
const CMat2 one_way_h_lossier = m_matrix({-0.030f, 0.050f}, {}, {0.010f, -0.004f}, {-0.080f, 0.150f});
const CMat2 one_way_real_d = m_matrix({-0.080f, 0.100f}, {}, {0.010f, 0.0f}, {-0.030f, 0.100f});
// Equal diagonal elements with one-way coupling: a Jordan block, with a single wave.
const CMat2 jordan_block = m_matrix({-0.050f, 0.100f}, {}, {0.010f, 0.005f}, {-0.050f, 0.100f});
const CMat2 diagonal = m_matrix({-0.060f, 0.250f}, {}, {}, {-0.030f, 0.120f});

struct NamedM {
    const char* name;
    CMat2 m;
};

const NamedM coupled_layers[] = {
    {"tilted branches", tilted_branches},
    {"strong coupling", strong_coupling},
    {"v lossier, weak coupling", v_lossier_weak_coupling},
    {"h lossier", h_lossier},
    {"nearly one-way", nearly_one_way},
    {"one-way m_hv = 0, Re d < 0", one_way_hv_zero},
    {"one-way m_vh = 0, Re d < 0", one_way_vh_zero},
    {"one-way m_hv = 0, Re d > 0", one_way_h_lossier},
    {"one-way m_hv = 0, d real", one_way_real_d},
};

// ---------------------------------------------------------------------------------------------
// Independent references in double precision.

Real4 to_real4(const Mat4& a) {
    Real4 r{};
    for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 4; ++k) r[j - 1][k - 1] = a(j, k);
    return r;
}

Real4 multiply(const Real4& a, const Real4& b) {
    Real4 c{};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 4; ++i) c[j][k] += a[j][i] * b[i][k];
    return c;
}

// exp(z K) by scaling and squaring of a Taylor series.
Real4 matrix_exponential(const Mat4& k, double z) {
    Real4 a = to_real4(k);
    double norm = 0.0;
    for (auto& row : a) {
        double sum = 0.0;
        for (double& x : row) sum += std::fabs(x *= z);
        norm = std::max(norm, sum);
    }
    int squarings = 0;
    for (; norm > 0.125; norm /= 2.0) ++squarings;
    for (auto& row : a)
        for (double& x : row) x = std::ldexp(x, -squarings);
    Real4 sum{}, term{};
    for (int j = 0; j < 4; ++j) sum[j][j] = term[j][j] = 1.0;
    for (int n = 1; n <= 20; ++n) {
        term = multiply(term, a);
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) sum[j][i] += (term[j][i] /= n);
    }
    for (int s = 0; s < squarings; ++s) sum = multiply(sum, sum);
    return sum;
}

using Field2 = std::array<std::array<cdouble, 2>, 2>;  // [row - 1][column - 1]

// exp(M s), the propagator of the field (E_v, E_h) obeying dE/ds = M E, by scaling and
// squaring of a Taylor series.
Field2 field_propagator(const CMat2& m, double s) {
    auto times = [](const Field2& a, const Field2& b) {
        Field2 c{};
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) c[j][k] = a[j][0] * b[0][k] + a[j][1] * b[1][k];
        return c;
    };
    const int squarings = 10;
    Field2 a{};
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) a[j][k] = cdouble(m(j + 1, k + 1)) * std::ldexp(s, -squarings);
    Field2 sum{}, term{};
    sum[0][0] = sum[1][1] = term[0][0] = term[1][1] = 1.0;
    for (int n = 1; n <= 12; ++n) {
        term = times(term, a);
        for (auto& row : term)
            for (cdouble& x : row) x /= n;
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) sum[j][k] += term[j][k];
    }
    for (int n = 0; n < squarings; ++n) sum = times(sum, sum);
    return sum;
}

// The decoupled transmissivity in closed form, from the diagonal of m.
Real4 decoupled_transmissivity(const CMat2& m, double path) {
    const double re_vv = m(1, 1).real(), re_hh = m(2, 2).real();
    const double a = -(re_vv + re_hh);
    const double c = (m(1, 1).imag() - static_cast<double>(m(2, 2).imag())) * path;
    const double attenuation = std::exp(-a * path);
    Real4 t{};
    t[0][0] = std::exp(2.0 * re_vv * path);
    t[1][1] = std::exp(2.0 * re_hh * path);
    t[2][2] = t[3][3] = attenuation * std::cos(c);
    t[2][3] = -attenuation * std::sin(c);
    t[3][2] = attenuation * std::sin(c);
    return t;
}

double max_difference(const Mat4& a, const Real4& b) {
    double d = 0.0;
    for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 4; ++k) d = std::max(d, std::fabs(a(j, k) - b[j - 1][k - 1]));
    return d;
}

bool all_finite(const CVec4& lambda, const CMat4& q, const CMat4& qi) {
    auto finite = [](cfloat z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); };
    for (int j = 1; j <= 4; ++j) {
        if (!finite(lambda(j))) return false;
        for (int k = 1; k <= 4; ++k)
            if (!finite(q(j, k)) || !finite(qi(j, k))) return false;
    }
    return true;
}

// max over columns j of |K q_j - lambda_j q_j| / (|K| |q_j|), in the maximum norms.
double eigen_residual(const Mat4& k, const CVec4& lambda, const CMat4& q) {
    double k_norm = 0.0;
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) k_norm = std::max(k_norm, std::fabs(double{k(j, i)}));
    double worst = 0.0;
    for (int col = 1; col <= 4; ++col) {
        double q_norm = 0.0, residual = 0.0;
        for (int j = 1; j <= 4; ++j) q_norm = std::max(q_norm, std::abs(cdouble(q(j, col))));
        for (int j = 1; j <= 4; ++j) {
            cdouble kq = 0.0;
            for (int i = 1; i <= 4; ++i) kq += double{k(j, i)} * cdouble(q(i, col));
            residual = std::max(residual, std::abs(kq - cdouble(lambda(col)) * cdouble(q(j, col))));
        }
        worst = std::max(worst, residual / (k_norm * q_norm));
    }
    return worst;
}

double distance_from_identity(const CMat4& q, const CMat4& qi) {
    double worst = 0.0;
    for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 4; ++k) {
            cdouble sum = 0.0;
            for (int i = 1; i <= 4; ++i) sum += cdouble(q(j, i)) * cdouble(qi(i, k));
            worst = std::max(worst, std::abs(sum - (j == k ? 1.0 : 0.0)));
        }
    return worst;
}

// ---------------------------------------------------------------------------------------------
// mat_eigen_sub

TEST(PropagationEigen, ColumnsOfQAreEigenvectorsOfTheExtinctionMatrix) {
    for (const float k0 : {k0_l_band, k0_c_band})
        for (const auto& [name, m] : coupled_layers) {
            SCOPED_TRACE(testing::Message() << name << ", k0 = " << k0);
            CVec4 lambda;
            CMat4 q, qi;
            mat_eigen_sub(ForwardAmplitude(m), k0, lambda, q, qi);
            ASSERT_TRUE(all_finite(lambda, q, qi));
            EXPECT_LT(eigen_residual(kappa_mat_sub(ForwardAmplitude(m)), lambda, q), eigen_tolerance(k0));
            EXPECT_LT(distance_from_identity(q, qi), 16 * eps);
            for (int j = 1; j <= 4; ++j) EXPECT_GT(lambda(j).real(), 0.0f) << "eigenvalue " << j;
        }
}

TEST(PropagationEigen, DecoupledLayerHasIntensityAndPhaseModes) {
    const CMat2& m = diagonal;
    CVec4 lambda;
    CMat4 q, qi;
    mat_eigen_sub(ForwardAmplitude(m), k0_c_band, lambda, q, qi);
    EXPECT_LT(eigen_residual(kappa_mat_sub(ForwardAmplitude(m)), lambda, q), 4 * eps);
    EXPECT_LT(distance_from_identity(q, qi), 4 * eps);
    // Extinction of I_v and I_h; mean extinction with the differential phase rate for U, V.
    EXPECT_FLOAT_EQ(lambda(1).real(), 0.12f);
    EXPECT_FLOAT_EQ(lambda(4).real(), 0.06f);
    EXPECT_FLOAT_EQ(lambda(2).real(), 0.09f);
    EXPECT_FLOAT_EQ(lambda(3).real(), 0.09f);
    EXPECT_FLOAT_EQ(std::fabs(lambda(2).imag()), 0.13f);
    EXPECT_EQ(lambda(2), std::conj(lambda(3)));
}

// The coupled case keeps the cross-polarised terms of K; the decoupled case drops them, so
// that nothing passes between (I_v, I_h) and (U, V).
TEST(PropagationEigen, CrossPolarisedRatioOfToleranceTakesTheCoupledCase) {
    const struct {
        const char* name;
        CMat2 m;
        bool coupled;
    } cases[] = {
        // |m_vh / m_vv| = 0.0000625 / 0.0625 is exactly the single-precision 0.001.
        {"ratio vh/vv exactly 0.001", m_matrix({-0.0625f, 0.0f}, {}, {-0.0000625f, 0.0f}, {-0.03125f, 0.05f}),
         true},
        {"ratio vh/vv just below", m_matrix({-0.0625f, 0.0f}, {}, {-0.0000624f, 0.0f}, {-0.03125f, 0.05f}),
         false},
        {"ratio hv/hh exactly 0.001", m_matrix({-0.05f, 0.1f}, {0.0f, 0.0000625f}, {}, {-0.0625f, 0.0f}),
         true},
        {"both ratios below", m_matrix({-0.05f, 0.1f}, {0.0f, 0.00006f}, {0.00001f, 0.0f}, {-0.0625f, 0.0f}),
         false},
        {"m_vh nonzero, m_vv zero", m_matrix({}, {}, {0.010f, 0.002f}, {-0.100f, 0.050f}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVec4 lambda;
        CMat4 q, qi;
        mat_eigen_sub(ForwardAmplitude(c.m), k0_c_band, lambda, q, qi);
        const Mat4 t = exp_mat(lambda, q, qi, slant_depth);
        double coupling = 0.0;  // largest element between (I_v, I_h) and (U, V)
        for (int j = 1; j <= 2; ++j)
            for (int i = 3; i <= 4; ++i)
                coupling = std::max({coupling, double{std::fabs(t(j, i))}, double{std::fabs(t(i, j))}});
        if (c.coupled) {
            EXPECT_GT(coupling, 1e-4);
            EXPECT_LT(
                max_difference(t, matrix_exponential(kappa_mat_sub(ForwardAmplitude(c.m)), slant_depth)),
                transmissivity_tolerance(k0_c_band));
        } else {
            EXPECT_EQ(coupling, 0.0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// exp_mat

TEST(PropagationExpMat, ZeroDepthGivesIdentity) {
    for (const auto& [name, m] : coupled_layers) {
        CVec4 lambda;
        CMat4 q, qi;
        mat_eigen_sub(ForwardAmplitude(m), k0_c_band, lambda, q, qi);
        Real4 identity{};
        for (int j = 0; j < 4; ++j) identity[j][j] = 1.0;
        EXPECT_LT(max_difference(exp_mat(lambda, q, qi, 0.0f), identity), 8 * eps) << name;
    }
}

TEST(PropagationExpMat, CoupledTransmissivityIsMatrixExponentialOfExtinction) {
    for (const float k0 : {k0_l_band, k0_c_band})
        for (const auto& [name, m] : coupled_layers) {
            CVec4 lambda;
            CMat4 q, qi;
            mat_eigen_sub(ForwardAmplitude(m), k0, lambda, q, qi);
            const Mat4 t = exp_mat(lambda, q, qi, slant_depth);
            const Real4 expected = matrix_exponential(kappa_mat_sub(ForwardAmplitude(m)), slant_depth);
            EXPECT_LT(max_difference(t, expected), transmissivity_tolerance(k0)) << name << ", k0 = " << k0;
        }
}

// Decoupled layers, and layers whose coupling is dropped: below the tolerance, or a Jordan
// block (equal diagonal elements with one-way coupling) that has no eigenvector basis.
TEST(PropagationExpMat, DecoupledTransmissivityInClosedForm) {
    const NamedM cases[] = {
        {"diagonal", diagonal},
        {"diagonal, equal phase", m_matrix({-0.200f, 0.100f}, {}, {}, {-0.010f, 0.100f})},
        {"cross terms below tolerance",
         m_matrix({-0.060f, 0.250f}, {0.00005f, 0.0f}, {0.0f, -0.0002f}, {-0.030f, 0.120f})},
        {"Jordan block", jordan_block},
    };
    for (const auto& [name, m] : cases) {
        CVec4 lambda;
        CMat4 q, qi;
        mat_eigen_sub(ForwardAmplitude(m), k0_c_band, lambda, q, qi);
        ASSERT_TRUE(all_finite(lambda, q, qi)) << name;
        const Mat4 t = exp_mat(lambda, q, qi, slant_depth);
        EXPECT_LT(max_difference(t, decoupled_transmissivity(m, height / mu)), 4 * eps) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// propagate_layer

TEST(PropagationLayer, EmptyLayerIsTransparent) {
    LayerRecords layer;
    propagate_layer(height, mu, k0_c_band, layer);
    Mat4 identity;
    for (int j = 1; j <= 4; ++j) identity(j, j) = 1.0f;
    for (int d = 1; d <= 2; ++d) {
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(layer.modes(d).lambda(j), cfloat{}) << d;
        EXPECT_EQ(layer.kappa(d), Mat4{}) << d;
        EXPECT_EQ(layer.ext(d), identity) << d;
        EXPECT_EQ(layer.prop_p(d), PhaseTriple{}) << d;
    }
}

TEST(PropagationLayer, RecordsOfEachDirectionDescribeItsOwnMMatrix) {
    const struct {
        const char* name;
        CMat2 up, down;
    } layers[] = {
        {"coupled", tilted_branches, strong_coupling},
        {"decoupled and coupled", diagonal, h_lossier},
        {"one-way and coupled", one_way_hv_zero, v_lossier_weak_coupling},
    };
    const double path = double{height} / mu;
    for (const auto& c : layers) {
        LayerRecords layer;
        layer.mmats(1) = ForwardAmplitude(c.up);
        layer.mmats(2) = ForwardAmplitude(c.down);
        propagate_layer(height, mu, k0_c_band, layer);
        for (int d = 1; d <= 2; ++d) {
            SCOPED_TRACE(testing::Message() << c.name << ", direction " << d);
            const CMat4& q = layer.modes(d).q;
            const CMat4& qi = layer.modes(d).q_inverse;
            ASSERT_TRUE(all_finite(layer.modes(d).lambda, q, qi));
            EXPECT_EQ(layer.kappa(d), kappa_mat_sub(ForwardAmplitude(layer.mmats(d))));
            EXPECT_LT(eigen_residual(layer.kappa(d), layer.modes(d).lambda, q), eigen_tolerance(k0_c_band));
            EXPECT_LT(distance_from_identity(q, qi), 16 * eps);
            EXPECT_LT(max_difference(layer.ext(d), matrix_exponential(layer.kappa(d), -path)),
                      transmissivity_tolerance(k0_c_band));

            // The transmissivity is the phase matrix of the field's propagator E = exp(M s), so
            // its phase differences are those of the elements of E relative to E_vv.
            const Field2 e = field_propagator(layer.mmats(d), path);
            const PhaseTriple phi = layer.prop_p(d);
            const struct {
                int index;
                cdouble element;
            } phases[] = {{1, e[1][1]}, {2, e[0][1]}, {3, e[1][0]}};  // hh, vh, hv relative to vv
            for (const auto& [n, element] : phases) {
                if (std::abs(element) < 1e-3 * std::abs(e[0][0])) continue;  // no such wave
                const double expected = std::arg(element / e[0][0]) * 180.0 / 3.14159265358979323846;
                EXPECT_NEAR(phi(n), expected, 0.01) << "phase " << n;
            }
        }
    }
}

// A layer whose M matrices have one-way coupling in one direction and form a Jordan block
// in the other keeps every record finite.
TEST(PropagationLayer, DegenerateMMatricesGiveFiniteRecords) {
    LayerRecords layer;
    layer.mmats(1) = ForwardAmplitude(one_way_real_d);  // d + r exactly zero with the principal root
    layer.mmats(2) = ForwardAmplitude(jordan_block);
    propagate_layer(height, mu, k0_c_band, layer);
    for (int d = 1; d <= 2; ++d) {
        EXPECT_TRUE(all_finite(layer.modes(d).lambda, layer.modes(d).q, layer.modes(d).q_inverse)) << d;
        for (int j = 1; j <= 4; ++j)
            for (int k = 1; k <= 4; ++k) EXPECT_TRUE(std::isfinite(layer.ext(d)(j, k))) << d;
        for (int n = 1; n <= 3; ++n) EXPECT_TRUE(std::isfinite(layer.prop_p(d)(n))) << d;
    }
}

}  // namespace
}  // namespace tarven
