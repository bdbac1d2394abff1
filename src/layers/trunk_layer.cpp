#include "layers/trunk_layer.hpp"

#include <array>
#include <string>

#include "common/stage_memo.hpp"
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

// The cylinders a trunk stands for, each with its weight: the trunk itself with weight 1, or
// the size classes of the size-averaged mode, each diameter class with its own height.
struct TrunkCylinders {
    std::array<CylinderData, max_histogram_bins> cylinder;
    std::array<float, max_histogram_bins> weight{};
    int count = 0;
};

TrunkCylinders single_trunk(const CylinderData& trunk) {
    TrunkCylinders c;
    c.cylinder[0] = trunk;
    c.weight[0] = 1.0f;
    c.count = 1;
    return c;
}

// Heights are not sampled on their own (ns1 is 1), so there are at most as many classes as bins.
TrunkCylinders size_classes(const CylinderData& trunk, const TrunkSizeClasses& sizes) {
    TrunkCylinders c;
    for (int i = 1; i <= sizes.ns1; ++i) {
        for (int j = 1; j <= sizes.ns2; ++j) {
            CylinderData cls = trunk;
            cls.length_m = sizes.s1(j);
            cls.diameter_cm = sizes.s2(j);
            c.cylinder[static_cast<std::size_t>(c.count)] = cls;
            c.weight[static_cast<std::size_t>(c.count)] = sizes.pdfs1(i) * sizes.pdfs2(j) * sizes.ds1(i) * sizes.ds2(j);
            ++c.count;
        }
    }
    return c;
}

// The weighted sums over the cylinders of one backscatter geometry and orientation: the direct
// estimate and the reciprocal-path estimate of the other geometry, each with its mirror image
// when the orientation has one.
struct BackscatterEstimates {
    Mat4 direct, reciprocal;
};

// The evaluations of the trunk cylinders, with the series workspace and console of the worker
// that runs them.
class TrunkCylinderSet {
public:
    explicit TrunkCylinderSet(const TrunkCylinders& cylinders) : cylinders_(cylinders) {}

    // A geometry the model drops (flag 0) has a zero amplitude and adds nothing: an exact
    // zero leaves every sum as it is, so it is skipped.
    BackscatterEstimates backscatter(const WaveBasis& in, const WaveBasis& out, const ParticleFrame& frame,
                                     bool mirror, CylinderSeriesWorkspace& workspace, Console& console) const {
        BackscatterEstimates e;
        for (int n = 0; n < cylinders_.count; ++n) {
            const CylinderScattering r = amplitude(n, in, out, frame, workspace, console);
            if (r.flag == 0) continue;
            const float q = cylinders_.weight[static_cast<std::size_t>(n)];
            add_scaled(e.direct, phase_with_mirror(r.s, mirror), q);
            add_scaled(e.reciprocal, phase_with_mirror(tarven::reciprocal(r.s), mirror), q);
        }
        return e;
    }

    CMat2 forward(const WaveBasis& in, const ParticleFrame& frame, CylinderSeriesWorkspace& workspace,
                  Console& console) const {
        CMat2 sum;
        for (int n = 0; n < cylinders_.count; ++n) {
            const CylinderScattering r = amplitude(n, in, in, frame, workspace, console);
            if (r.flag == 0) continue;
            add_scaled(sum, r.s, cylinders_.weight[static_cast<std::size_t>(n)]);
        }
        return sum;
    }

private:
    CylinderScattering amplitude(int n, const WaveBasis& in, const WaveBasis& out, const ParticleFrame& frame,
                                 CylinderSeriesWorkspace& workspace, Console& console) const {
        return resonant_cyl_scat_mat(cylinders_.cylinder[static_cast<std::size_t>(n)], in, out, frame, workspace,
                                     console);
    }

    const TrunkCylinders& cylinders_;
};

// The trunks and the values their model was given, for the report of series that ran out of
// terms: "trunks: diameter (cm) 25, height (m) 10, permittivity (12, 4) at 1.25 GHz and look
// angle 30 degrees".
std::string trunk_inputs(const Configuration& config, const Registry& reg, const FArray<cfloat, 24>& c_dielectric,
                         const SweepState& sweep) {
    const cfloat eps = c_dielectric(medium::conjugate(medium::trunk));
    return std::string(trunks_size_averaged(config) ? "size-averaged trunks" : "trunks") + ": diameter (cm) " +
           list_directed(reg.trunk.value(3)) + ", height (m) " + list_directed(reg.canopy.value(3)) +
           ", permittivity (" + list_directed(eps.real()) + ", " + list_directed(eps.imag()) + ") at " +
           list_directed(sweep.radar_freq(1) / 1.0e9f) + " GHz and look angle " + list_directed(reg.sensor.value(1)) +
           " degrees";
}

// What one trunk orientation contributes: the estimates of the two backscatter geometries and
// the forward amplitudes of the two directions.
struct TrunkOrientation {
    BackscatterEstimates up, down;
    std::array<CMat2, 2> forward;
};

// Every input trunk_phase_sub reads: the look angle, the wavenumber, the diameter, the height,
// the permittivity, the orientation code and, for size-averaged trunks, the size code and the
// histogram.
std::string trunk_key(const Configuration& config, const Registry& reg, const FArray<cfloat, 24>& c_dielectric,
                      const SweepState& sweep) {
    std::string key = "trunk scattering";
    append_bytes(key, sweep.radar_angle(1));
    append_bytes(key, sweep.radar_freq(3));
    append_bytes(key, reg.trunk.value(3));
    append_bytes(key, reg.canopy.value(3));
    append_bytes(key, c_dielectric(medium::conjugate(medium::trunk)));
    append_bytes(key, config.i_pdf(9));
    const bool size_averaged = trunks_size_averaged(config);
    append_bytes(key, size_averaged);
    if (size_averaged) {
        append_bytes(key, config.i_pdf_size(9));
        append_bytes(key, config.trunk_hist);
    }
    return key;
}

// What the memo keeps of the trunk scattering: the per-trunk matrices and the series lines.
struct RememberedTrunk {
    FArray<Mat4, 2> phase;
    FArray<CMat2, 2> m_mat;
    SeriesTally series;
};

}  // namespace

void trunk_phase_sub(const Configuration& config, const Registry& reg, const FArray<cfloat, 24>& c_dielectric,
                     const SweepState& sweep, TrunkRecords& trunk, ScatteringWorkers& workers, Console& console) {
    const float norm = 2.0f * pi;
    const float phi_i = 0.0f;
    const float height = reg.canopy.value(3);
    const float k0 = sweep.radar_freq(3);
    const CylinderData cylinder{reg.trunk.value(3), height, k0, c_dielectric(medium::conjugate(medium::trunk))};
    const int code = config.i_pdf(9);
    const OrientationGrid grid = orientation_grid(OrientationFamily::trunk, code);
    const bool size_averaged = trunks_size_averaged(config);
    const TrunkCylinders cylinders =
        size_averaged ? size_classes(cylinder, pdf_tr_size_setup(config.i_pdf_size(9), height, reg.trunk.value(3),
                                                                 config.trunk_hist))
                      : single_trunk(cylinder);
    const TrunkCylinderSet trunks(cylinders);

    const TrunkGeometry g{sweep.radar_angle(1), pi - sweep.radar_angle(1)};
    const float phi_back = pi + phi_i;
    // The incident directions (upward, downward) and their backscatter directions.
    const WaveBasis up = cylinder_wave_basis(g.theta_up, phi_i);
    const WaveBasis up_back = cylinder_wave_basis(g.theta_up, phi_back);
    const WaveBasis down = cylinder_wave_basis(g.theta_down, phi_i);
    const WaveBasis down_back = cylinder_wave_basis(g.theta_down, phi_back);
    std::array<SubrangeSums, 3> sums{};
    for (int n = 1; n <= 3; ++n) {
        const OrientationSubrange& sub = grid.sub[static_cast<std::size_t>(n - 1)];
        if (sub.theta.count == 0 || sub.phi.count == 0) continue;
        const bool mirror = sub.phi.count > 1;
        SubrangeSums& sum = sums[static_cast<std::size_t>(n - 1)];
        const WeightedOrientations orientations(
            sub, [code](float theta) { return orientation_density(OrientationFamily::trunk, code, theta); });
        evaluate_in_order<TrunkOrientation>(
            workers, orientations.count(),
            [&](int item, CylinderSeriesWorkspace& workspace, Console& item_console) {
                // The direct estimate of each geometry, its mirror image, and the reciprocal
                // estimate of the other geometry, in both modes: without them a tilted
                // distribution would be averaged over half a circle of azimuths.
                const ParticleFrame frame = particle_frame(orientations.theta(item), orientations.phi(item));
                TrunkOrientation o;
                o.up = trunks.backscatter(up, up_back, frame, mirror, workspace, item_console);
                o.down = trunks.backscatter(down, down_back, frame, mirror, workspace, item_console);
                o.forward[0] = trunks.forward(up, frame, workspace, item_console);
                o.forward[1] = trunks.forward(down, frame, workspace, item_console);
                return o;
            },
            [&](int item) {
                if (orientations.starts_row(item)) {
                    console.line(" thetac, pdf = " + list_directed(orientations.theta(item)) + " " +
                                 list_directed(orientations.pdf(item)));
                }
            },
            [&](int item, const TrunkOrientation& o) {
                const float pdf = orientations.pdf(item);
                add_scaled(sum.phase(1), o.up.direct, pdf);
                add_scaled(sum.phase(2), o.down.direct, pdf);
                add_scaled(sum.phase(2), o.up.reciprocal, pdf);
                add_scaled(sum.phase(1), o.down.reciprocal, pdf);
                for (int d = 1; d <= 2; ++d) {
                    const CMat2& s = o.forward[static_cast<std::size_t>(d - 1)];
                    add_scaled(sum.amplitude(d), s, pdf);
                    if (mirror) add_scaled(sum.amplitude(d), mirrored(s), pdf);
                }
            },
            console);
    }

    // Cell weights dphi dtheta of the sub-ranges; the sums hold two estimates of each geometry.
    const float estimates = 0.5f;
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
                 const SweepState& sweep, TrunkRecords& trunk, ScatteringWorkers& workers, Console& console,
                 UnconvergedSeries& series, StageMemo& memo) {
    const bool trunks = config.l_configure(configure::present(constituent::trunk));
    if (sweep.l_flags(flag::trunk_scattering)) {
        const auto describe = [&] { return trunk_inputs(config, reg, c_dielectric, sweep); };
        bool recalled = false;
        const auto r = recall_or_compute<RememberedTrunk>(
            memo, [&] { return trunk_key(config, reg, c_dielectric, sweep); },
            [&] {
                const SeriesTally before = console.series_lines();
                trunk_phase_sub(config, reg, c_dielectric, sweep, trunk, workers, console);
                RememberedTrunk computed;
                for (int d = 1; d <= 2; ++d) {
                    computed.phase(d) = trunk.trunk_phase(d);
                    computed.m_mat(d) = trunk.trunk_m_mat(d);
                }
                computed.series = console.series_lines() - before;
                series.add(computed.series, describe);
                return computed;
            },
            recalled);
        if (recalled) {
            for (int d = 1; d <= 2; ++d) {
                trunk.trunk_phase(d) = r.phase(d);
                trunk.trunk_m_mat(d) = r.m_mat(d);
            }
            series.add(r.series, describe);
        }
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
