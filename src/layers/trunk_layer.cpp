#include "layers/trunk_layer.hpp"

#include <array>

#include "distributions/orientation.hpp"
#include "distributions/trunk_size.hpp"
#include "layers/polarimetry.hpp"
#include "layers/propagation.hpp"
#include "scattering/finite_cylinder.hpp"

namespace tarven {

namespace {

// The two backscatter geometries and the two forward directions of one trunk orientation.
struct TrunkGeometry {
    float theta_up;    // theta_r: the upward wave specularly reflected by the ground
    float theta_down;  // pi - theta_r: the incident wave
};

// Phase matrix of S, plus that of its mirror image when the orientation has one.
Mat4 phase_with_mirror(const CMat2& s, bool mirror) {
    Mat4 p = stokes_sub(s);
    if (mirror) add_scaled(p, stokes_sub(mirrored(s)), 1.0f);
    return p;
}

// Accumulators of one orientation sub-range: phase sums of the two backscatter geometries
// and amplitude sums of the two forward directions.
struct SubrangeSums {
    FArray<Mat4, 2> phase;
    FArray<CMat2, 2> amplitude;
};

class TrunkCylinder {
public:
    TrunkCylinder(const CylinderData& cylinder, const TrunkSizeClasses* sizes, CylinderSeriesWorkspace& workspace,
                  Console& console)
        : cylinder_(cylinder), sizes_(sizes), workspace_(workspace), console_(console) {}

    CMat2 amplitude(float theta_i, float phi_i, float theta_s, float phi_s, float theta_c, float phi_c) {
        return resonant_cyl_scat_mat(cylinder_, theta_i, phi_i, theta_s, phi_s, theta_c, phi_c, workspace_, console_).s;
    }

    // Size-distribution-weighted sums of the phase matrix and of the amplitude matrix: each
    // diameter class carries its own height.
    void size_integrated(float theta_i, float phi_i, float theta_s, float phi_s, float theta_c, float phi_c,
                         Mat4& p, CMat2& s) {
        p = Mat4{};
        s = CMat2{};
        for (int i = 1; i <= sizes_->ns1; ++i) {
            for (int j = 1; j <= sizes_->ns2; ++j) {
                CylinderData cls = cylinder_;
                cls.length_m = sizes_->s1(j);
                cls.diameter_cm = sizes_->s2(j);
                const float q = sizes_->pdfs1(i) * sizes_->pdfs2(j) * sizes_->ds1(i) * sizes_->ds2(j);
                const CMat2 sij =
                    resonant_cyl_scat_mat(cls, theta_i, phi_i, theta_s, phi_s, theta_c, phi_c, workspace_, console_).s;
                add_scaled(p, stokes_sub(sij), q);
                add_scaled(s, sij, q);
            }
        }
    }

private:
    CylinderData cylinder_;
    const TrunkSizeClasses* sizes_;
    CylinderSeriesWorkspace& workspace_;
    Console& console_;
};

}  // namespace

void trunk_phase_sub(const Configuration& config, const Registry& reg, const FArray<cfloat, 24>& c_dielectric,
                     const SweepState& sweep, TrunkRecords& trunk, CylinderSeriesWorkspace& workspace,
                     Console& console) {
    const float norm = 2.0f * pi;
    const float phi_i = 0.0f;
    const float height = reg.canopy.value(3);
    const float k0 = sweep.radar_freq(3);
    const CylinderData cylinder{reg.trunk.value(3), height, k0, c_dielectric(medium::conjugate(medium::trunk))};
    const int code = config.i_pdf(9);
    const OrientationGrid grid = orientation_grid(OrientationFamily::trunk, code);
    const bool size_averaged = config.l_configure(configure::distribution_1(constituent::trunk)) ||
                               config.l_configure(configure::size_distribution(constituent::trunk));
    TrunkSizeClasses sizes;
    if (size_averaged) {
        sizes = pdf_tr_size_setup(config.i_pdf_size(9), height, reg.trunk.value(3), config.trunk_hist);
    }
    TrunkCylinder trunk_cylinder(cylinder, &sizes, workspace, console);

    const TrunkGeometry g{sweep.radar_angle(1), pi - sweep.radar_angle(1)};
    const float phi_back = pi + phi_i;
    std::array<SubrangeSums, 3> sums{};
    for (int n = 1; n <= 3; ++n) {
        const OrientationSubrange& sub = grid.sub[static_cast<std::size_t>(n - 1)];
        if (sub.theta.count == 0 || sub.phi.count == 0) continue;
        const bool mirror = sub.phi.count > 1;
        SubrangeSums& sum = sums[static_cast<std::size_t>(n - 1)];
        for (int jj = 1; jj <= sub.theta.count; ++jj) {
            const float theta_c = grid_angle(sub.theta, jj);
            const float pdf = orientation_density(OrientationFamily::trunk, code, theta_c);
            if (!(pdf > 0.0f)) continue;
            console.line(" thetac, pdf = " + list_directed(theta_c) + " " + list_directed(pdf));
            for (int ii = 1; ii <= sub.phi.count; ++ii) {
                const float phi_c = grid_angle(sub.phi, ii);
                if (size_averaged) {
                    Mat4 p;
                    CMat2 s;
                    trunk_cylinder.size_integrated(g.theta_up, phi_i, g.theta_up, phi_back, theta_c, phi_c, p, s);
                    add_scaled(sum.phase(1), p, pdf);
                    trunk_cylinder.size_integrated(g.theta_down, phi_i, g.theta_down, phi_back, theta_c, phi_c, p, s);
                    add_scaled(sum.phase(2), p, pdf);
                    trunk_cylinder.size_integrated(g.theta_up, phi_i, g.theta_up, phi_i, theta_c, phi_c, p, s);
                    add_scaled(sum.amplitude(1), s, pdf);
                    trunk_cylinder.size_integrated(g.theta_down, phi_i, g.theta_down, phi_i, theta_c, phi_c, p, s);
                    add_scaled(sum.amplitude(2), s, pdf);
                    continue;
                }
                // One cylinder: the direct estimate of each geometry, its mirror image, and the
                // reciprocal estimate of the other geometry.
                const CMat2 s_a = trunk_cylinder.amplitude(g.theta_up, phi_i, g.theta_up, phi_back, theta_c, phi_c);
                const CMat2 s_b =
                    trunk_cylinder.amplitude(g.theta_down, phi_i, g.theta_down, phi_back, theta_c, phi_c);
                add_scaled(sum.phase(1), phase_with_mirror(s_a, mirror), pdf);
                add_scaled(sum.phase(2), phase_with_mirror(s_b, mirror), pdf);
                add_scaled(sum.phase(2), phase_with_mirror(reciprocal(s_a), mirror), pdf);
                add_scaled(sum.phase(1), phase_with_mirror(reciprocal(s_b), mirror), pdf);
                const float forward[2] = {g.theta_up, g.theta_down};
                for (int d = 1; d <= 2; ++d) {
                    const float theta = forward[d - 1];
                    const CMat2 s = trunk_cylinder.amplitude(theta, phi_i, theta, phi_i, theta_c, phi_c);
                    add_scaled(sum.amplitude(d), s, pdf);
                    if (mirror) add_scaled(sum.amplitude(d), mirrored(s), pdf);
                }
            }
        }
    }

    // Cell weights dphi dtheta of the sub-ranges; the single-cylinder sums hold two estimates.
    const float estimates = size_averaged ? 1.0f : 0.5f;
    const cfloat c = cdiv(cfloat(0.0f, 2.0f * pi), cfloat(norm * height * k0, 0.0f));
    for (int d = 1; d <= 2; ++d) {
        Mat4 phase;
        CMat2 amplitude;
        for (int n = 1; n <= 3; ++n) {
            const OrientationSubrange& sub = grid.sub[static_cast<std::size_t>(n - 1)];
            const float w = sub.phi.step * sub.theta.step;
            const SubrangeSums& sum = sums[static_cast<std::size_t>(n - 1)];
            add_scaled(phase, sum.phase(d), w);
            add_scaled(amplitude, sum.amplitude(d), w);
        }
        for (std::size_t e = 0; e < Mat4::size(); ++e) phase.data()[e] = phase.data()[e] / (norm * height) * estimates;
        trunk.trunk_phase(d) = phase;
        trunk.trunk_m_mat(d) = scaled(amplitude, c);
    }
}

void trunk_layer(const Configuration& config, const Registry& reg, const FArray<cfloat, 24>& c_dielectric,
                 const SweepState& sweep, TrunkRecords& trunk, CylinderSeriesWorkspace& workspace,
                 Console& console) {
    const bool trunks = config.l_configure(configure::present(constituent::trunk));
    if (sweep.l_flags(flag::trunk_scattering)) {
        trunk_phase_sub(config, reg, c_dielectric, sweep, trunk, workspace, console);
    }
    if (trunks) {
        // Per unit volume: the per-trunk matrices times the trees per square metre. Done
        // whenever the layer runs, so that a change of tree density alone re-weights them.
        const float trees = reg.canopy.value(1);
        trunk.trunk_phase(3) = scaled(trunk.trunk_phase(1), trees);
        trunk.trunk_phase(4) = scaled(trunk.trunk_phase(2), trees);
        trunk.trunk_spec_p(1) = phase_diff(trunk.trunk_phase(3));
        trunk.trunk_spec_p(2) = phase_diff(trunk.trunk_phase(4));
        for (int d = 1; d <= 2; ++d) trunk.layer.mmats(d) = scaled(trunk.trunk_m_mat(d), trees);
    } else {
        for (int n = 1; n <= 4; ++n) trunk.trunk_phase(n) = Mat4{};
        trunk.layer.mmats.fill(CMat2{});
        trunk.layer.prop_p.fill(PhaseTriple{});
    }
    propagate_layer(reg.canopy.value(3), sweep.radar_angle(2), sweep.radar_freq(3), trunk.layer);
}

}  // namespace tarven
