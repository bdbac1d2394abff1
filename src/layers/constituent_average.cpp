#include "layers/constituent_average.hpp"

#include <string>

#include "polarimetry/polarimetry.hpp"

namespace tarven {

namespace {

// Accumulators of one orientation sub-range.
struct SubrangeSums {
    FArray<PhaseMatrix, 4> phase;
    FArray<AmplitudeMatrix, 2> amplitude;  // forward
};

// P(S), plus P(mirrored S) when the orientation counts its mirror image.
PhaseMatrix phase_with_mirror(const AmplitudeMatrix& s, bool mirror) {
    PhaseMatrix p = stokes_sub(s);
    if (mirror) add_scaled(p, stokes_sub(mirrored(s)), 1.0f);
    return p;
}

// What one orientation gives a direction pair, before its density weight, each summed over the
// size classes with their weights: the direct estimate (the phase matrices of the amplitudes,
// with their mirror images unless these are kept apart), the mirror images kept apart, and the
// reciprocal-path estimate the pair gives the other of pairs 2 and 3.
struct PairTerms {
    PhaseMatrix direct, mirror_images, reciprocal;
};

// What one orientation gives: direction pairs 1..4 and the forward amplitudes 1 and 2.
struct OrientationTerms {
    std::array<PairTerms, 4> pair;
    std::array<AmplitudeMatrix, 2> forward;
};

// Whether evaluation k (pairs 1..4 are 0..3) gives the other of pairs 2 and 3 its estimate.
bool gives_reciprocal_estimate(const AverageRules& rules, std::size_t k) {
    return rules.reciprocal_estimates && (k == 1 || k == 2);
}

// Adds the class's amplitude s, of weight q, at evaluation `k` (0..3 pairs 1..4, 4 and 5 the
// forward directions).
void add_class(const AmplitudeMatrix& s, float q, std::size_t k, bool mirror, const AverageRules& rules,
               OrientationTerms& t) {
    if (k >= t.pair.size()) {
        add_scaled(t.forward[k - t.pair.size()], s, q);
        return;
    }
    PairTerms& p = t.pair[k];
    if (rules.mirror_images_apart) {
        add_scaled(p.direct, stokes_sub(s), q);
        if (mirror) add_scaled(p.mirror_images, stokes_sub(mirrored(s)), q);
    } else {
        add_scaled(p.direct, phase_with_mirror(s, mirror), q);
    }
    if (gives_reciprocal_estimate(rules, k)) {
        add_scaled(p.reciprocal, phase_with_mirror(reciprocal(s), mirror), q);
    }
}

// The contributions of one orientation. Each pair takes its direct estimate, then its mirror
// images, then the reciprocal estimate of the other pair; each forward sum its amplitude, then
// that of the mirror image.
void add_orientation(const OrientationTerms& t, float pdf, bool mirror, const AverageRules& rules,
                     SubrangeSums& sum) {
    for (const std::size_t k : rules.evaluation_order) {
        if (k >= t.pair.size()) {
            const std::size_t d = k - t.pair.size();
            AmplitudeMatrix& f = sum.amplitude(static_cast<int>(d) + 1);
            add_scaled(f, t.forward[d], pdf);
            if (mirror) add_scaled(f, mirrored(t.forward[d]), pdf);
            continue;
        }
        PhaseMatrix& p = sum.phase(static_cast<int>(k) + 1);
        add_scaled(p, t.pair[k].direct, pdf);
        if (rules.mirror_images_apart && mirror) add_scaled(p, t.pair[k].mirror_images, pdf);
        if (gives_reciprocal_estimate(rules, k)) add_scaled(p, t.pair[3 - k].reciprocal, pdf);
    }
}

}  // namespace

std::array<ScatteringGeometry, 6> crown_geometries(float theta_r, UpwardIncidence upward) {
    const float up = theta_r, down = pi - theta_r;
    const bool from_pi = upward == UpwardIncidence::azimuth_pi;
    const float up_in = from_pi ? pi : 0.0f;   // azimuth of the upward incident waves
    const float up_out = from_pi ? 0.0f : pi;  // and of the waves they scatter into
    return {{
        {up, up_in, down, up_out},
        {down, 0.0f, down, pi},
        {up, up_in, up, up_out},
        {down, 0.0f, up, pi},
        {up, up_in, up, up_in},
        {down, 0.0f, down, 0.0f},
    }};
}

namespace {

constexpr int geometries_per_orientation = 6;

}  // namespace

int orientation_cells(const OrientationGrid& grid, const std::function<float(float)>& density) {
    int orientations = 0;
    for (const auto& sub : grid.sub) orientations += WeightedOrientations(sub, density).count();
    return orientations * geometries_per_orientation;
}

ConstituentAverages orientation_average(const OrientationGrid& grid,
                                        const std::function<float(float)>& density,
                                        const std::array<ScatteringGeometry, 6>& geometries, float k0,
                                        const AverageRules& rules, const ParticleClasses& particle,
                                        ScatteringWorkers& workers, Console& console) {
    std::array<SubrangeSums, 3> sums{};
    int first_orientation = 0;  // of the sub-range, in the numbering of the whole walk
    for (std::size_t n = 0; n < grid.sub.size(); ++n) {
        const bool mirror = rules.mirror_lone_azimuth || grid.sub[n].phi.count > 1;
        const WeightedOrientations orientations(grid.sub[n], density);
        evaluate_in_order<OrientationTerms>(
            workers, orientations.count(),
            [&](int item, CylinderSeriesWorkspace& workspace, Console& item_console) {
                const float theta = orientations.theta(item), phi = orientations.phi(item);
                const int first_cell = (first_orientation + item) * geometries_per_orientation;
                OrientationTerms t;
                for (const std::size_t k : rules.evaluation_order) {
                    for (std::size_t c = 0; c < particle.weights.size(); ++c) {
                        const std::optional<CMat2> s =
                            particle.amplitude(static_cast<int>(c), first_cell + static_cast<int>(k),
                                               geometries[k], theta, phi, workspace, item_console);
                        if (s) add_class(AmplitudeMatrix(*s), particle.weights[c], k, mirror, rules, t);
                    }
                }
                return t;
            },
            [&](int item) {
                if (!orientations.starts_row(item)) return;
                console.line(std::string(rules.row_labels[n]) + list_directed(orientations.theta(item)) +
                             " " + list_directed(orientations.pdf(item)));
            },
            [&](int item, const OrientationTerms& t) {
                add_orientation(t, orientations.pdf(item), mirror, rules, sums[n]);
            },
            console);
        first_orientation += orientations.count();
    }

    // Cell weights dphi dtheta; the mean over azimuth divides by 2 pi, and the averages are per
    // unit length.
    const float norm = 2.0f * pi;
    const float divisor = norm * rules.per_length;
    ConstituentAverages averages;
    for (int k = 1; k <= 4; ++k) {
        PhaseMatrix p;
        for (std::size_t n = 0; n < grid.sub.size(); ++n) {
            add_scaled(p, sums[n].phase(k), grid.sub[n].phi.step * grid.sub[n].theta.step);
        }
        for (std::size_t e = 0; e < Mat4::size(); ++e) {
            p.data()[e] = rules.divide_by_norm ? p.data()[e] / divisor : p.data()[e] * (1.0f / divisor);
        }
        if (rules.reciprocal_estimates && (k == 2 || k == 3)) p = PhaseMatrix(scaled(p, 0.5f));
        averages.phase(k) = p;
    }
    // M = i (2 pi / (k0 per_length)) <S_forward>.
    const cfloat c = cdiv(cfloat(0.0f, norm), cfloat(divisor * k0, 0.0f));
    for (int d = 1; d <= 2; ++d) {
        AmplitudeMatrix mean;
        for (std::size_t n = 0; n < grid.sub.size(); ++n) {
            add_scaled(mean, sums[n].amplitude(d), grid.sub[n].phi.step * grid.sub[n].theta.step);
        }
        averages.m_mat(d) = ForwardAmplitude(scaled(mean, c));
    }
    return averages;
}

ConstituentAverages orientation_average(const OrientationGrid& grid,
                                        const std::function<float(float)>& density,
                                        const std::array<ScatteringGeometry, 6>& geometries, float k0,
                                        const AverageRules& rules, const ParticleAmplitude& amplitude,
                                        ScatteringWorkers& workers, Console& console) {
    const auto one_class = [&amplitude](int, int, const ScatteringGeometry& g, float theta, float phi,
                                        CylinderSeriesWorkspace& workspace, Console& item_console) {
        return std::optional<CMat2>(amplitude(g, theta, phi, workspace, item_console));
    };
    const ParticleClasses one{{1.0f}, one_class};
    return orientation_average(grid, density, geometries, k0, rules, one, workers, console);
}

}  // namespace tarven
