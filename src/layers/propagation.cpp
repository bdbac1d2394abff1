#include "layers/propagation.hpp"

#include <cmath>

#include "common/principal_sqrt.hpp"
#include "polarimetry/polarimetry.hpp"

namespace tarven {

namespace {

// Cross-polarised elements of M below 1e-3 of the co-polarised ones leave v and h propagating on
// their own: a cut-off of the model, kept as the model defines it.
constexpr float coupling_tolerance = 0.001f;
// The principal root is replaced by the other one when |d + r| < cancelled_fraction |d - r|: a
// sum that cancels to a tenth of the difference has lost a digit, the other root none.
constexpr float cancelled_fraction = 0.1f;
constexpr cfloat i_unit{0.0f, 1.0f};

// |cross / co|, the strength of the coupling that `cross` adds to the co-polarised wave;
// above the tolerance when the co-polarised element vanishes.
float cross_pol_ratio(cfloat cross, cfloat co) {
    if (fcabs(cross) == 0.0f) return 0.0f;
    if (fcabs(co) == 0.0f) return coupling_tolerance + 1.0f;
    return fcabs(cdiv(cross, co));
}

bool is_decoupled(const ForwardAmplitude& m) {
    return cross_pol_ratio(m(1, 2), m(1, 1)) < coupling_tolerance &&
           cross_pol_ratio(m(2, 1), m(2, 2)) < coupling_tolerance;
}

// Eigen-system of the diagonal of m: v and h propagate on their own, and the waves
// U -/+ iV carry the differential phase between them. The rates are the elements of the
// extinction matrix that the diagonal of m gives: the v and h losses, and the mean loss and
// phase rate of U and V.
void decoupled_modes(const ForwardAmplitude& m, CVec4& lambda, CMat4& q, CMat4& qi) {
    const ExtinctionMatrix k = kappa_mat_sub(m);
    const float mean_loss = k(3, 3), phase_rate = k(3, 4);
    lambda(1) = {k(1, 1), 0.0f};
    lambda(2) = {mean_loss, -phase_rate};
    lambda(3) = {mean_loss, phase_rate};
    lambda(4) = {k(2, 2), 0.0f};

    q = CMat4{};
    q(1, 1) = 1.0f;
    q(3, 2) = 1.0f;
    q(4, 2) = -i_unit;
    q(3, 3) = 1.0f;
    q(4, 3) = i_unit;
    q(2, 4) = 1.0f;

    qi = CMat4{};
    qi(1, 1) = 1.0f;
    qi(2, 3) = 0.5f;
    qi(2, 4) = 0.5f * i_unit;
    qi(3, 3) = 0.5f;
    qi(3, 4) = -0.5f * i_unit;
    qi(4, 2) = 1.0f;
}

// Eigen-system built from the two characteristic waves of m, taking r as the square root of
// d^2 + 4 m_hv m_vh. Wave 1, (1, b1), has propagation constant k1 and wave 2, (b2, 1), k2;
// the columns of Q are the Stokes vectors of wave 1, of the two cross products of the waves
// and of wave 2. Returns false when an eigenvalue or an element of Q is not finite.
bool coupled_modes(const CMat2& m, float k0, cfloat r, CVec4& lambda, CMat4& q) {
    const cfloat m_vv = m(1, 1), m_hv = m(2, 1), m_vh = m(1, 2), m_hh = m(2, 2);
    const cfloat d = m_vv - m_hh;
    const cfloat s = m_vv + m_hh;
    const cfloat k1 = k0 - (i_unit * (s + r)) / 2.0f;
    const cfloat k2 = k0 - (i_unit * (s - r)) / 2.0f;
    const cfloat b1 = cdiv(2.0f * m_hv, d + r);     // E_h / E_v of wave 1
    const cfloat b2 = cdiv(2.0f * m_vh, -(d + r));  // E_v / E_h of wave 2

    lambda(1) = {2.0f * k1.imag(), 0.0f};
    lambda(2) = i_unit * (std::conj(k2) - k1);
    lambda(3) = i_unit * (std::conj(k1) - k2);
    lambda(4) = {2.0f * k2.imag(), 0.0f};

    const cfloat b1_b2c = b1 * std::conj(b2);
    const cfloat b2_b1c = b2 * std::conj(b1);
    q(1, 1) = 1.0f;
    q(1, 2) = std::conj(b2);
    q(1, 3) = b2;
    q(1, 4) = fcabs2(b2);
    q(2, 1) = fcabs2(b1);
    q(2, 2) = b1;
    q(2, 3) = std::conj(b1);
    q(2, 4) = 1.0f;
    q(3, 1) = 2.0f * b1.real();
    q(3, 2) = 1.0f + b1_b2c;
    q(3, 3) = 1.0f + b2_b1c;
    q(3, 4) = 2.0f * b2.real();
    q(4, 1) = -2.0f * b1.imag();
    q(4, 2) = -i_unit * (1.0f - b1_b2c);
    q(4, 3) = i_unit * (1.0f - b2_b1c);
    q(4, 4) = 2.0f * b2.imag();

    for (int j = 1; j <= 4; ++j)
        if (!finite(lambda(j))) return false;
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 4; ++j)
            if (!finite(q(j, k))) return false;
    return true;
}

}  // namespace

void mat_eigen_sub(const ForwardAmplitude& m, float k0, CVec4& lambda, CMat4& q, CMat4& qi) {
    if (is_decoupled(m)) {
        decoupled_modes(m, lambda, q, qi);
        return;
    }
    const cfloat m_vv = m(1, 1), m_hv = m(2, 1), m_vh = m(1, 2), m_hh = m(2, 2);
    const cfloat d = m_vv - m_hh;
    const cfloat r = principal_sqrt(d * d + (4.0f * m_hv) * m_vh);

    // The wave ratios b1, b2 divide by d + r. With the principal root r this sum cancels
    // when the coupling is weak and Re d < 0 (r close to -d), and vanishes, up to rounding,
    // when m_hv or m_vh is zero: the ratios are then meaningless or not finite. The other
    // root -r describes the same two waves with their roles exchanged (k1 <-> k2,
    // b1 -> 1/b2, b2 -> 1/b1) and divides by d - r, which does not cancel. It is taken when
    // d + r has lost more than one decimal digit, or when the principal root fails.
    const cfloat root = fcabs(d + r) < cancelled_fraction * fcabs(d - r) ? -r : r;
    for (const cfloat candidate : {root, -root})
        if (coupled_modes(m, k0, candidate, lambda, q) && inverse_mat(q, qi)) return;

    // Neither root gives an eigenvector basis: d = r = 0 with one-way coupling (m is a Jordan
    // block with a single wave, and Q is singular). Drop the coupling and use the
    // eigen-system of the diagonal of m.
    decoupled_modes(m, lambda, q, qi);
}

TransmissivityMatrix exp_mat(const CVec4& lambda, const CMat4& q, const CMat4& qi, float z) {
    CMat4 decayed_qi;  // diag(exp(z lambda)) Qi
    for (int j = 1; j <= 4; ++j) {
        const cfloat decay = fcexp(z * lambda(j));
        for (int i = 1; i <= 4; ++i) decayed_qi(j, i) = decay * qi(j, i);
    }
    return TransmissivityMatrix(re_cmatmult2(q, decayed_qi));
}

void propagate_layer(float height, float mu, float k0, LayerRecords& layer) {
    const float z = -(height / mu);
    for (int d = 1; d <= 2; ++d) {
        CVec4& lambda = layer.modes(d).lambda;
        CMat4& q = layer.modes(d).q;
        CMat4& qi = layer.modes(d).q_inverse;
        mat_eigen_sub(layer.mmats(d), k0, lambda, q, qi);
        layer.kappa(d) = kappa_mat_sub(layer.mmats(d));
        layer.ext(d) = exp_mat(lambda, q, qi, z);
        layer.prop_p(d) = phase_diff(layer.ext(d));
    }
}

}  // namespace tarven
