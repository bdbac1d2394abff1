#include "solution/solve_canopy.hpp"

#include "polarimetry/polarimetry.hpp"

namespace tarven {

namespace {

// Below this relative difference of two eigenvalues the divided difference of their
// exponentials is taken at its limit b -> a: in single precision the difference of the
// exponentials keeps only about two of its seven digits there, while the limit is within a
// relative 1e-5 of the exact value.
constexpr float degenerate_relative_difference = 1.0e-5f;

}  // namespace

cfloat depth_factor(cfloat a, cfloat b, float d, float mu, bool opposite, bool same_mode) {
    const cfloat zero(0.0f);
    if (opposite) {
        const cfloat w = (a + b) / mu;
        // Modes without attenuation (an empty layer) integrate to the depth itself.
        if (w == zero) return cfloat(d);
        return cdiv(cfloat(1.0f) - fcexp(-w * d), w);
    }
    // Equal or nearly equal eigenvalues take the limit b -> a; a zero eigenvalue is
    // degenerate only with another zero.
    const bool degenerate =
        same_mode || (a == zero ? b == zero : fcabs(cdiv(a - b, a)) < degenerate_relative_difference);
    if (degenerate) return d * fcexp(-a * d / mu);
    return cdiv(fcexp(-a * d / mu) - fcexp(-b * d / mu), (b - a) / mu);
}

namespace {

// The depth-integrated modal matrix A of phase matrix p between the outgoing and the
// incoming modes of a layer of depth d.
CMat4 modal_matrix(const PhaseMatrix& p, const LayerModes& out, const LayerModes& in, float d, float mu,
                   bool opposite) {
    const CMat4 c = crmatmult3(out.q_inverse, p, in.q);
    CMat4 a;
    for (int j = 1; j <= 4; ++j) {
        for (int i = 1; i <= 4; ++i) {
            a(i, j) = depth_factor(out.lambda(i), in.lambda(j), d, mu, opposite, i == j) * c(i, j);
        }
    }
    return a;
}

Mat4 divided(const Mat4& a, float mu) {
    Mat4 b;
    for (int j = 1; j <= 4; ++j) {
        for (int i = 1; i <= 4; ++i) b(i, j) = a(i, j) / mu;
    }
    return b;
}

constexpr int up = 1, down = 2;

}  // namespace

void solve_canopy(bool crown_present, const Configuration& config, const Registry& reg,
                  const SweepState& sweep, const GroundRecords& ground, const CrownRecords& crown,
                  const TrunkRecords& trunk, SolutionRecords& solution) {
    const float mu = sweep.radar.mu;
    const float crown_depth = reg.canopy.value(canopy_element::crown_height);
    const float trunk_depth = reg.canopy.value(canopy_element::trunk_height);
    const TransmissivityMatrix& tcu = crown.layer.ext(up);
    const TransmissivityMatrix& tcd = crown.layer.ext(down);
    const TransmissivityMatrix& ttu = trunk.layer.ext(up);
    const TransmissivityMatrix& ttd = trunk.layer.ext(down);
    const Mat4& r = ground.r_ground_mats.specular;
    const Mat4& g = ground.r_ground_mats.backscatter;

    solution.canopy_ext(up) = TransmissivityMatrix(tcu * ttu);
    solution.canopy_ext(down) = TransmissivityMatrix(ttd * tcd);

    auto& a = solution.a_mats;
    const LayerModes &crown_up = crown.layer.modes(up), &crown_down = crown.layer.modes(down);
    if (crown_present) {
        const auto& p = crown.crown_phase;
        a(1) = modal_matrix(p(1, crown_slot::total), crown_down, crown_up, crown_depth, mu, true);
        a(2) = modal_matrix(p(2, crown_slot::total), crown_down, crown_down, crown_depth, mu, false);
        a(3) = modal_matrix(p(3, crown_slot::total), crown_up, crown_up, crown_depth, mu, false);
        a(4) = modal_matrix(p(4, crown_slot::total), crown_up, crown_down, crown_depth, mu, true);
    } else {
        for (int n = 1; n <= 4; ++n) a(n) = CMat4{};
    }
    const LayerModes &trunk_up = trunk.layer.modes(up), &trunk_down = trunk.layer.modes(down);
    if (config.l_configure(configure::present(constituent::trunk))) {
        a(5) = modal_matrix(trunk.trunk_phase(4), trunk_down, trunk_down, trunk_depth, mu, false);
        a(6) = modal_matrix(trunk.trunk_phase(3), trunk_up, trunk_up, trunk_depth, mu, false);
    } else {
        a(5) = CMat4{};
        a(6) = CMat4{};
    }

    // Single-layer scattering matrices back in Stokes space.
    const Mat4 b1 = matmult3cr(crown_down.q, a(1), crown_up.q_inverse);
    const Mat4 b2 = matmult3cr(crown_down.q, a(2), crown_down.q_inverse);
    const Mat4 b3 = matmult3cr(crown_up.q, a(3), crown_up.q_inverse);
    const Mat4 b4 = matmult3cr(crown_up.q, a(4), crown_down.q_inverse);
    const Mat4 b5 = matmult3cr(trunk_down.q, a(5), trunk_down.q_inverse);
    const Mat4 b6 = matmult3cr(trunk_up.q, a(6), trunk_up.q_inverse);

    // The ground seen through the trunk layer, on the way down and up (r_0) and up and down (r_pi).
    const Mat4 r_0 = ttu * r * ttd;
    const Mat4 r_pi = ttd * r * ttu;

    // The seven terms, each product grouped from the left, (A B) C, except where brackets say.
    const Mat4 terms[term_count] = {
        flip_stokes(tcu * (r_pi * b1 * r_0) * tcd),  // ground-crown-ground
        b3 * r_pi * tcd,                             // crown-ground
        tcu * r_0 * b2,                              // ground-crown
        flip_stokes(b4),                             // direct crown
        tcu * ttu * (r * b5 * tcd),                  // trunk-ground
        tcu * b6 * r * ttd * tcd,                    // ground-trunk
        tcu * (ttu * g * ttd) * tcd,                 // direct ground
    };
    for (int k = 1; k <= term_count; ++k) {
        solution.stokes_mats(k + 1) = divided(terms[k - 1], mu);
        solution.phase_diff_mats(k + 1) = phase_diff(terms[k - 1]);
    }

    auto& single = solution.a_phase_diffs;
    single(1) = phase_diff(flip_stokes(b1));
    single(2) = phase_diff(b3);
    single(3) = phase_diff(b2);
    single(4) = phase_diff(flip_stokes(b4));
    single(5) = phase_diff(b5);
    single(6) = phase_diff(b6);
    single(7) = phase_diff(g);

    Mat4 total;
    for (int m = 2; m <= 8; ++m) {
        for (int j = 1; j <= 4; ++j) {
            for (int i = 1; i <= 4; ++i) total(i, j) += solution.stokes_mats(m)(i, j);
        }
    }
    solution.stokes_mats(1) = total;
    solution.phase_diff_mats(1) = phase_diff(total);
}

}  // namespace tarven
