#include "layers/trunk_layer.hpp"

#include <array>
#include <string>

#include "common/stage_memo.hpp"
#include "distributions/orientation.hpp"
#include "distributions/trunk_size.hpp"
#include "layers/constituent_average.hpp"
#include "layers/propagation.hpp"
#include "polarimetry/polarimetry.hpp"
#include "scattering/finite_cylinder.hpp"

namespace tarven {

namespace {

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

// Heights are not sampled on their own (one height class), so there are at most as many classes as bins.
TrunkCylinders size_classes(const CylinderData& trunk, const TrunkSizeClasses& sizes) {
    TrunkCylinders c;
    for (int i = 1; i <= sizes.height_count; ++i) {
        for (int j = 1; j <= sizes.diameter_count; ++j) {
            CylinderData cls = trunk;
            cls.length_m = sizes.height(j);
            cls.diameter_cm = sizes.diameter(j);
            c.cylinder[static_cast<std::size_t>(c.count)] = cls;
            c.weight[static_cast<std::size_t>(c.count)] = sizes.height_weight(i) * sizes.diameter_density(j) *
                                                          sizes.height_width(i) * sizes.diameter_width(j);
            ++c.count;
        }
    }
    return c;
}

// The trunks and the values their model was given, for the report of series that ran out of
// terms: "trunks: diameter (cm) 25, height (m) 10, permittivity (12, 4) at 1.25 GHz and look
// angle 30 degrees".
std::string trunk_inputs(const Configuration& config, const Registry& reg,
                         const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep) {
    const cfloat eps = c_dielectric(medium::conjugate(medium::trunk));
    return std::string(trunks_size_averaged(config) ? "size-averaged trunks" : "trunks") +
           ": diameter (cm) " + list_directed(reg.trunk.value(trunk_element::diameter)) + ", height (m) " +
           list_directed(reg.canopy.value(canopy_element::trunk_height)) + ", permittivity (" +
           list_directed(eps.real()) + ", " + list_directed(eps.imag()) + ") at " +
           list_directed(sweep.radar.frequency / 1.0e9f) + " GHz and look angle " +
           list_directed(reg.sensor.value(sensor_element::look_angle)) + " degrees";
}

// Every input trunk_phase_sub reads: the look angle, the wavenumber, the diameter, the height,
// the permittivity, the orientation code and, for size-averaged trunks, the size code and the
// histogram.
std::string trunk_key(const Configuration& config, const Registry& reg,
                      const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep) {
    std::string key = "trunk scattering";
    append_bytes(key, sweep.radar.theta);
    append_bytes(key, sweep.radar.k0);
    append_bytes(key, reg.trunk.value(trunk_element::diameter));
    append_bytes(key, reg.canopy.value(canopy_element::trunk_height));
    append_bytes(key, c_dielectric(medium::conjugate(medium::trunk)));
    append_bytes(key, config.i_pdf(row(Constituent::trunk).distribution));
    const bool size_averaged = trunks_size_averaged(config);
    append_bytes(key, size_averaged);
    if (size_averaged) {
        append_bytes(key, config.i_pdf_size(row(Constituent::trunk).distribution));
        append_bytes(key, config.trunk_hist);
    }
    return key;
}

// What the memo keeps of the trunk scattering: the per-trunk matrices and the series lines.
struct RememberedTrunk {
    FArray<PhaseMatrix, 2> phase;
    FArray<ForwardAmplitude, 2> m_mat;
    SeriesTally series;
};

}  // namespace

void trunk_phase_sub(const Configuration& config, const Registry& reg, const FArray<cfloat, 24>& c_dielectric,
                     const SweepState& sweep, TrunkRecords& trunk, ScatteringWorkers& workers,
                     Console& console) {
    const float height = reg.canopy.value(canopy_element::trunk_height);
    const float k0 = sweep.radar.k0;
    const CylinderData cylinder{reg.trunk.value(trunk_element::diameter), height, k0,
                                c_dielectric(medium::conjugate(medium::trunk))};
    const int code = config.i_pdf(row(Constituent::trunk).distribution);
    const bool size_averaged = trunks_size_averaged(config);
    const TrunkCylinders cylinders =
        size_averaged
            ? size_classes(cylinder,
                           pdf_tr_size_setup(config.i_pdf_size(row(Constituent::trunk).distribution), height,
                                             reg.trunk.value(trunk_element::diameter), config.trunk_hist))
            : single_trunk(cylinder);

    ParticleClasses classes;
    classes.weights.assign(cylinders.weight.begin(), cylinders.weight.begin() + cylinders.count);
    classes.amplitude = [&cylinders](int n, int, const ScatteringGeometry& g, float theta_c, float phi_c,
                                     CylinderSeriesWorkspace& workspace, Console& item_console) {
        const CylinderData& c = cylinders.cylinder[static_cast<std::size_t>(n)];
        const CylinderScattering r = resonant_cyl_scat_mat(c, g.theta_i, g.phi_i, g.theta_s, g.phi_s, theta_c,
                                                           phi_c, workspace, item_console);
        return r.flag == 0 ? std::nullopt : std::optional<CMat2>(r.s);
    };
    // The upward specular (pair 3) and the downward incident (pair 2) backscatter geometries, then
    // the two forward directions. Each backscatter geometry takes its mirror images and the
    // reciprocal estimate of the other, in both modes: without them a tilted distribution would be
    // averaged over half a circle of azimuths.
    AverageRules rules{{" thetac, pdf = ", " thetac, pdf = ", " thetac, pdf = "}, true, true};
    rules.evaluation_order = {2, 1, 4, 5};
    rules.mirror_lone_azimuth = false;
    rules.mirror_images_apart = false;
    rules.per_length = height;
    const ConstituentAverages a = orientation_average(
        orientation_grid(OrientationFamily::trunk, code),
        [code](float theta) { return orientation_density(OrientationFamily::trunk, code, theta); },
        crown_geometries(sweep.radar.theta, UpwardIncidence::azimuth_zero), k0, rules, classes, workers,
        console);
    trunk.trunk_phase(1) = a.phase(3);
    trunk.trunk_phase(2) = a.phase(2);
    for (int d = 1; d <= 2; ++d) trunk.trunk_m_mat(d) = a.m_mat(d);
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
        const float trees = reg.canopy.value(canopy_element::tree_density);
        trunk.trunk_phase(3) = PhaseMatrix(scaled(trunk.trunk_phase(1), trees));
        trunk.trunk_phase(4) = PhaseMatrix(scaled(trunk.trunk_phase(2), trees));
        trunk.trunk_spec_p(1) = phase_diff(trunk.trunk_phase(3));
        trunk.trunk_spec_p(2) = phase_diff(trunk.trunk_phase(4));
        for (int d = 1; d <= 2; ++d)
            trunk.layer.mmats(d) = ForwardAmplitude(scaled(trunk.trunk_m_mat(d), trees));
    } else {
        for (int n = 1; n <= 4; ++n) trunk.trunk_phase(n) = PhaseMatrix{};
        trunk.layer.mmats.fill(ForwardAmplitude{});
        trunk.layer.prop_p.fill(PhaseTriple{});
    }
    propagate_layer(reg.canopy.value(canopy_element::trunk_height), sweep.radar.mu, sweep.radar.k0,
                    trunk.layer);
}

}  // namespace tarven
