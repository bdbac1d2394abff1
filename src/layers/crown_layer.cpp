#include "layers/crown_layer.hpp"

#include <string>

#include "common/stage_memo.hpp"
#include "common/stop.hpp"
#include "distributions/crown_size.hpp"
#include "layers/branch_phase.hpp"
#include "layers/leaf_phase.hpp"
#include "layers/needle_phase.hpp"
#include "layers/propagation.hpp"
#include "polarimetry/polarimetry.hpp"
#include "records/crown_constituents.hpp"
#include "records/permittivity_tables.hpp"

namespace tarven {

namespace {

// The constituent's permittivity as its models read it (non-negative imaginary part).
cfloat model_permittivity(const FArray<cfloat, 24>& c_dielectric, const CrownConstituent& c) {
    return c_dielectric(medium::conjugate(c.medium));
}

std::string complex_text(cfloat z) {
    return "(" + list_directed(z.real()) + ", " + list_directed(z.imag()) + ")";
}

// Where the constituent's current permittivity comes from, for messages.
std::string permittivity_source(const Configuration& config, const SweepState& sweep,
                                const CrownConstituent& c) {
    if (!config.l_configure(configure::permittivity_table(c.k))) return "the vegetation permittivity model";
    const PermittivityMedium& table = permittivity_medium(c.k);
    const int row = sweep.i_count(table_variable(c.k), 2);
    return std::string(table.table_file) + ":" + std::to_string(eps_table_line(row)) + " (row " +
           std::to_string(row) + ")";
}

// The particles of one size class of a constituent: its diameter and size, and which class it is
// (number 0: the deck's single size, without a size distribution).
struct ClassOfSize {
    SizeClass size;
    int number = 0, count = 1;
};

// ", size class 3 of 8 of branch_primary_sizes.input", or nothing for the single size.
std::string class_note(const CrownConstituent& c, const ClassOfSize& s) {
    if (s.number == 0) return "";
    return ", size class " + std::to_string(s.number) + " of " + std::to_string(s.count) + " of " +
           c.sizes_file;
}

BranchParameters branch_parameters(const Configuration& config, const ClassOfSize& s,
                                   const FArray<cfloat, 24>& c_dielectric, const CrownConstituent& c) {
    return {s.size.diameter_cm, s.size.size, model_permittivity(c_dielectric, c),
            config.i_pdf(c.pdf_position)};
}

// eps = -1 is the pole of the long thin cylinder's transverse polarisability 2 (eps - 1) / (eps + 1):
// no passive medium has it, but a permittivity table may hold it.
void refuse_transverse_pole(cfloat eps, const Configuration& config, const SweepState& sweep,
                            const CrownConstituent& c) {
    if (eps + 1.0f != cfloat(0.0f, 0.0f)) return;
    stop_with_diagnostic(permittivity_source(config, sweep, c) + ": " + c.name + ": permittivity " +
                         complex_text(eps) +
                         ": the long thin cylinder has no transverse polarisability at eps = -1; a passive "
                         "medium has a real part of at least 1");
}

// The Rayleigh models need a spheroid: a leaf thinner than its diameter (oblate), a needle
// longer than half its diameter (prolate).
void refuse_shape(const CrownConstituent& c, const ClassOfSize& s, const char* what) {
    stop_with_diagnostic(std::string(c.file) + ":" + std::to_string(c.size_line) + ": " + c.size + ": " +
                         list_directed(s.size.size) + ": " + what + " (diameter " +
                         list_directed(s.size.diameter_cm) + " cm" + class_note(c, s) + ")");
}

bool all_finite(const ConstituentAverages& a) {
    for (int k = 1; k <= 4; ++k) {
        if (!all_finite(a.phase(k))) return false;
    }
    for (int d = 1; d <= 2; ++d) {
        if (!all_finite(a.m_mat(d))) return false;
    }
    return true;
}

// The constituent and the values its model was given: "secondary branches: diameter (cm) 4,
// branch length (m) 1.5, permittivity (20, 7) at 1.25 GHz and look angle 30 degrees"; for a
// class of a size distribution "secondary branches, size class 2 of 8 of
// branch_secondary_sizes.input: diameter (cm) ...".
std::string constituent_inputs(const CrownConstituent& c, const ClassOfSize& s, const Registry& reg,
                               const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep) {
    return std::string(c.name) + class_note(c, s) + ": diameter (cm) " + list_directed(s.size.diameter_cm) +
           ", " + c.size + " " + list_directed(s.size.size) + ", permittivity " +
           complex_text(model_permittivity(c_dielectric, c)) + " at " +
           list_directed(sweep.radar.frequency / 1.0e9f) + " GHz and look angle " +
           list_directed(reg.sensor.value(sensor_element::look_angle)) + " degrees";
}

// The same after the constituent's input file, for stop messages.
std::string constituent_values(const CrownConstituent& c, const ClassOfSize& s, const Registry& reg,
                               const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep) {
    return std::string(c.file) + ": " + constituent_inputs(c, s, reg, c_dielectric, sweep);
}

// The last guard before the records: a model that could not compute this constituent stops the
// run naming it and the values it was given.
void refuse_non_finite(const ConstituentAverages& a, const ClassOfSize& s, const Registry& reg,
                       const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep,
                       const CrownConstituent& c) {
    if (all_finite(a)) return;
    stop_with_diagnostic(constituent_values(c, s, reg, c_dielectric, sweep) +
                         ": the scattering model gives no finite result for these values");
}

// The per-particle averages of the constituent's particles of one size class.
ConstituentAverages constituent_phase(const CrownConstituent& c, const ClassOfSize& s,
                                      const Configuration& config, const Registry& reg,
                                      const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep,
                                      ScatteringWorkers& workers, Console& console,
                                      SharedCylinderOrientations* shared) {
    const float theta_r = sweep.radar.theta, k0 = sweep.radar.k0;
    if (const int branch_class = branch_class_of(c)) {
        const BranchParameters branch = branch_parameters(config, s, c_dielectric, c);
        if (branch_model(branch, k0) == BranchModel::long_thin)
            refuse_transverse_pole(branch.eps, config, sweep, c);
        try {
            return branch_phase(branch_class, branch, theta_r, k0, workers, console, shared);
        } catch (Stop& stop) {
            // The cylinder series stops with its own console line; say which branches it was given.
            if (stop.error_code == 0 && stop.diagnostic.empty()) {
                stop.diagnostic = "tarven: " + constituent_values(c, s, reg, c_dielectric, sweep) +
                                  ": the cylinder series cannot be computed for these values";
            }
            throw;
        }
    }
    const cfloat eps = model_permittivity(c_dielectric, c);
    const int code = config.i_pdf(c.pdf_position);
    if (c.k == constituent::leaf) {
        const LeafParameters leaf{s.size.diameter_cm, s.size.size, eps, code};
        if (!leaf_uses_physical_optics(leaf, sweep.radar.wavelength) &&
            !(leaf.thickness_cm < leaf.diameter_cm)) {
            refuse_shape(c, s, "the Rayleigh disc needs a leaf thinner than its diameter");
        }
        return leaf_phase(leaf, theta_r, sweep.radar.wavelength, k0, workers, console);
    }
    const NeedleParameters needle{s.size.diameter_cm, s.size.size, eps, code};
    if (needle_is_rayleigh(needle, k0)) {
        if (!(needle.length_cm > needle.diameter_cm / 2.0f)) {
            refuse_shape(c, s, "the Rayleigh ellipsoid needs a needle longer than half its diameter");
        }
    } else {
        refuse_transverse_pole(eps, config, sweep, c);
    }
    return needle_phase(needle, theta_r, k0, workers, console);
}

// Every input the average of a constituent's size class reads: which constituent, the look
// angle, the wavelength and wavenumber, the class's diameter and size, the permittivity and the
// orientation code. Its weight is not among them: it weights the average afterwards.
std::string constituent_key(const CrownConstituent& c, const ClassOfSize& s, const Configuration& config,
                            const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep) {
    std::string key = "crown constituent";
    append_bytes(key, c.k);
    append_bytes(key, sweep.radar.theta);
    append_bytes(key, sweep.radar.wavelength);
    append_bytes(key, sweep.radar.k0);
    append_bytes(key, s.size.diameter_cm);
    append_bytes(key, s.size.size);
    append_bytes(key, model_permittivity(c_dielectric, c));
    append_bytes(key, config.i_pdf(c.pdf_position));
    return key;
}

// What the memo keeps of an average: its matrices and the series lines it gave.
struct RememberedAverages {
    ConstituentAverages averages;
    SeriesTally series;
};

// The averages of a constituent, from the memo when it holds its inputs; the series that ran
// out of terms count as often as without the memo.
ConstituentAverages remembered_phase(const CrownConstituent& c, const ClassOfSize& s,
                                     const Configuration& config, const Registry& reg,
                                     const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep,
                                     ScatteringWorkers& workers, Console& console, UnconvergedSeries& series,
                                     StageMemo& memo, SharedCylinderOrientations* shared) {
    const auto describe = [&] { return constituent_inputs(c, s, reg, c_dielectric, sweep); };
    bool recalled = false;
    const auto r = recall_or_compute<RememberedAverages>(
        memo, [&] { return constituent_key(c, s, config, c_dielectric, sweep); },
        [&] {
            const SeriesTally before = console.series_lines();
            RememberedAverages computed{
                constituent_phase(c, s, config, reg, c_dielectric, sweep, workers, console, shared), {}};
            computed.series = console.series_lines() - before;
            series.add(computed.series, describe);
            refuse_non_finite(computed.averages, s, reg, c_dielectric, sweep, c);
            return computed;
        },
        recalled);
    if (recalled) series.add(r.series, describe);
    return r.averages;
}

// Adds the averages `a` of a size class of weight w to `sum`; the first class sets it (a single
// size of weight 1 keeps every bit of its averages).
void add_size_class(ConstituentAverages& sum, const ConstituentAverages& a, float w, bool first) {
    for (int pair = 1; pair <= 4; ++pair) {
        if (first) {
            sum.phase(pair) = PhaseMatrix(scaled(a.phase(pair), w));
        } else {
            add_scaled(sum.phase(pair), a.phase(pair), w);
        }
    }
    for (int d = 1; d <= 2; ++d) {
        if (first) {
            sum.m_mat(d) = ForwardAmplitude(scaled(a.m_mat(d), w));
        } else {
            add_scaled(sum.m_mat(d), a.m_mat(d), w);
        }
    }
}

// The per-particle averages of a constituent over its size classes, each class weighted by its
// share of the number density (scattering and extinction are linear in it), summed in class
// order; each class computed, printed and remembered as a single size. The classes of a
// resonant branch form each orientation's geometry once between them.
ConstituentAverages size_averaged_phase(const CrownConstituent& c, const Configuration& config,
                                        const Registry& reg, const FArray<cfloat, 24>& c_dielectric,
                                        const SweepState& sweep, ScatteringWorkers& workers, Console& console,
                                        UnconvergedSeries& series, StageMemo& memo) {
    const CrownSizeClasses classes = crown_size_classes(config, reg, c);
    const bool distributed = config.crown_sizes(c.k).form != SizeForm::none;
    ConstituentAverages sum;
    SharedCylinderOrientations shared;
    for (int n = 0; n < classes.count; ++n) {
        const ClassOfSize s{classes.classes[static_cast<std::size_t>(n)], distributed ? n + 1 : 0,
                            classes.count};
        const ConstituentAverages a =
            remembered_phase(c, s, config, reg, c_dielectric, sweep, workers, console, series, memo,
                             classes.count > 1 ? &shared : nullptr);
        add_size_class(sum, a, s.size.weight, n == 0);
    }
    return sum;
}

}  // namespace

void crown_layer(bool crown_present, const Configuration& config, const Registry& reg,
                 const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep, CrownRecords& crown,
                 ScatteringWorkers& workers, Console& console, UnconvergedSeries& series, StageMemo& memo) {
    if (!crown_present) {
        for (int pair = 1; pair <= 4; ++pair) crown.crown_phase(pair, crown_slot::total) = PhaseMatrix{};
        crown.layer.mmats.fill(ForwardAmplitude{});
        crown.crown_spec_p.fill(PhaseTriple{});
    } else {
        // Per-particle matrices of the constituents whose inputs changed; the others keep theirs.
        for (const CrownConstituent& c : crown_constituents) {
            if (!sweep.l_flags(c.scattering_flag) || !config.l_configure(configure::present(c.k))) continue;
            const ConstituentAverages a =
                size_averaged_phase(c, config, reg, c_dielectric, sweep, workers, console, series, memo);
            for (int pair = 1; pair <= 4; ++pair) crown.crown_phase(pair, c.slot) = a.phase(pair);
            crown.m_mat(c.slot) = a.m_mat;
        }
        // Density-weighted totals, summed over the slots in their order.
        FArray<float, 9> density;  // number density (per cubic metre) of each slot
        for (const CrownConstituent& c : crown_constituents)
            density(c.slot) = crown_number_density(config, reg, c);
        for (int pair = 1; pair <= 4; ++pair) {
            PhaseMatrix total;
            for (int slot = crown_slot::needle; slot <= crown_slot::br6; ++slot) {
                add_scaled(total, crown.crown_phase(pair, slot), density(slot));
            }
            crown.crown_phase(pair, crown_slot::total) = total;
        }
        for (int d = 1; d <= 2; ++d) {
            ForwardAmplitude m;
            for (int slot = crown_slot::needle; slot <= crown_slot::br6; ++slot) {
                add_scaled(m, crown.m_mat(slot)(d), density(slot));
            }
            crown.layer.mmats(d) = m;
        }
        const auto& total = [&](int pair) -> const PhaseMatrix& {
            return crown.crown_phase(pair, crown_slot::total);
        };
        crown.crown_spec_p(1) = phase_diff(flip_stokes(total(1)));
        crown.crown_spec_p(2) = phase_diff(total(2));
        crown.crown_spec_p(3) = phase_diff(total(3));
        crown.crown_spec_p(4) = phase_diff(flip_stokes(total(4)));
    }
    propagate_layer(reg.canopy.value(canopy_element::crown_height), sweep.radar.mu, sweep.radar.k0,
                    crown.layer);
}

}  // namespace tarven
