#include "layers/constituent_average.hpp"

#include <string>

#include "layers/polarimetry.hpp"

namespace tarven {

namespace {

// Accumulators of one orientation sub-range.
struct SubrangeSums {
    FArray<Mat4, 4> phase;
    FArray<CMat2, 2> amplitude;
};

// sum += pdf P(S), then sum += pdf P(mirrored S).
void add_phase_and_mirror(Mat4& sum, const CMat2& s, float pdf) {
    add_scaled(sum, stokes_sub(s), pdf);
    add_scaled(sum, stokes_sub(mirrored(s)), pdf);
}

// sum += pdf (P(R) + P(mirrored R)) for the reciprocal-path matrix R.
void add_reciprocal_estimate(Mat4& sum, const CMat2& s, float pdf) {
    const CMat2 r = reciprocal(s);
    Mat4 p = stokes_sub(r);
    add_scaled(p, stokes_sub(mirrored(r)), 1.0f);
    add_scaled(sum, p, pdf);
}

// The amplitude matrices of one orientation: direction pairs 1..4, forward directions 1, 2.
using OrientationAmplitudes = std::array<CMat2, 6>;

// The contributions of one orientation, in the order pair 1, 2, 3, the reciprocal estimates,
// pair 4, forward 1, forward 2.
void add_orientation(const OrientationAmplitudes& s, float pdf, bool reciprocal_estimates, SubrangeSums& sum) {
    add_phase_and_mirror(sum.phase(1), s[0], pdf);
    add_phase_and_mirror(sum.phase(2), s[1], pdf);
    add_phase_and_mirror(sum.phase(3), s[2], pdf);
    if (reciprocal_estimates) {
        add_reciprocal_estimate(sum.phase(3), s[1], pdf);
        add_reciprocal_estimate(sum.phase(2), s[2], pdf);
    }
    add_phase_and_mirror(sum.phase(4), s[3], pdf);
    for (int d = 1; d <= 2; ++d) {
        const CMat2& f = s[static_cast<std::size_t>(3 + d)];
        add_scaled(sum.amplitude(d), f, pdf);
        add_scaled(sum.amplitude(d), mirrored(f), pdf);
    }
}


}  // namespace

std::array<ScatteringGeometry, 6> crown_geometries(float theta_r, UpwardIncidence upward) {
    const float up = theta_r, down = pi - theta_r;
    const bool from_pi = upward == UpwardIncidence::azimuth_pi;
    const float up_in = from_pi ? pi : 0.0f;    // azimuth of the upward incident waves
    const float up_out = from_pi ? 0.0f : pi;   // and of the waves they scatter into
    return {{
        {up, up_in, down, up_out},
        {down, 0.0f, down, pi},
        {up, up_in, up, up_out},
        {down, 0.0f, up, pi},
        {up, up_in, up, up_in},
        {down, 0.0f, down, 0.0f},
    }};
}

ConstituentAverages orientation_average(const OrientationGrid& grid, const std::function<float(float)>& density,
                                        const std::array<ScatteringGeometry, 6>& geometries, float k0,
                                        const AverageRules& rules, const ParticleAmplitude& amplitude,
                                        ScatteringWorkers& workers, Console& console) {
    std::array<SubrangeSums, 3> sums{};
    for (std::size_t n = 0; n < grid.sub.size(); ++n) {
        const WeightedOrientations orientations(grid.sub[n], density);
        evaluate_in_order<OrientationAmplitudes>(
            workers, orientations.count(),
            [&](int item, CylinderSeriesWorkspace& workspace, Console& item_console) {
                OrientationAmplitudes s;
                for (std::size_t k = 0; k < s.size(); ++k) {
                    s[k] = amplitude(geometries[k], orientations.theta(item), orientations.phi(item), workspace,
                                     item_console);
                }
                return s;
            },
            [&](int item) {
                if (!orientations.starts_row(item)) return;
                console.line(std::string(rules.row_labels[n]) + list_directed(orientations.theta(item)) + " " +
                             list_directed(orientations.pdf(item)));
            },
            [&](int item, const OrientationAmplitudes& s) {
                add_orientation(s, orientations.pdf(item), rules.reciprocal_estimates, sums[n]);
            },
            console);
    }

    // Cell weights dphi dtheta; the mean over azimuth divides by 2 pi.
    const float norm = 2.0f * pi;
    ConstituentAverages averages;
    for (int k = 1; k <= 4; ++k) {
        Mat4 p;
        for (std::size_t n = 0; n < grid.sub.size(); ++n) {
            add_scaled(p, sums[n].phase(k), grid.sub[n].phi.step * grid.sub[n].theta.step);
        }
        for (std::size_t e = 0; e < Mat4::size(); ++e) {
            p.data()[e] = rules.divide_by_norm ? p.data()[e] / norm : p.data()[e] * (1.0f / norm);
        }
        if (rules.reciprocal_estimates && (k == 2 || k == 3)) p = scaled(p, 0.5f);
        averages.phase(k) = p;
    }
    // M = i (2 pi / k0) <S_forward>.
    const cfloat c = cdiv(cfloat(0.0f, norm), cfloat(norm * k0, 0.0f));
    for (int d = 1; d <= 2; ++d) {
        CMat2 m;
        for (std::size_t n = 0; n < grid.sub.size(); ++n) {
            add_scaled(m, sums[n].amplitude(d), grid.sub[n].phi.step * grid.sub[n].theta.step);
        }
        averages.m_mat(d) = scaled(m, c);
    }
    return averages;
}

}  // namespace tarven
