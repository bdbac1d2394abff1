/*
 * Checks the records a stage has formed for values that are not finite and, when the deck explains
 * them, stops the run with a message that names the inputs. refuse_stage_overflow first asks
 * overflowing_record for the faulty record; if there is one, it walks the table of swept
 * variables, keeps those in_stage assigns to the stage and sorts out the ones far outside their
 * range. The stage functions rely on the bits in `recomputes`, so a variable added to that table
 * is assigned here by its bits, its group and its conditions.
 */
#include "run/stage_overflow.hpp"

#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/joined.hpp"
#include "common/stop.hpp"
#include "input/registry_ops.hpp"
#include "input/value_ranges.hpp"
#include "records/variables.hpp"

namespace tarven {

namespace {

// The matrices and the modes derived from them are both tested, because a finite matrix does not
// guarantee finite modes or a finite inverse.
bool layer_finite(const LayerRecords& layer) {
    for (int d = 1; d <= 2; ++d) {
        const LayerModes& modes = layer.modes(d);
        if (!all_finite(layer.mmats(d)) || !all_finite(modes.lambda) || !all_finite(modes.q) ||
            !all_finite(modes.q_inverse) || !all_finite(layer.kappa(d)) || !all_finite(layer.ext(d))) {
            return false;
        }
    }
    return true;
}

// The fourth index runs over the four matrices of the array, and one bad matrix settles the
// answer.
bool phases_finite(const FArray<PhaseMatrix, 4>& phases) {
    for (int n = 1; n <= 4; ++n) {
        if (!all_finite(phases(n))) return false;
    }
    return true;
}

// Tests the slot of the total alone, not the slots of single constituents.
bool crown_phases_finite(const CrownRecords& crown) {
    for (int pair = 1; pair <= 4; ++pair) {
        if (!all_finite(crown.crown_phase(pair, crown_slot::total))) return false;
    }
    return true;
}

bool solution_finite(const SolutionRecords& solution) {
    for (int n = 1; n <= 8; ++n) {
        if (!all_finite(solution.stokes_mats(n))) return false;
    }
    return true;
}

// The specular and backscatter parts are tested in both the reflection and the phase records,
// though the message names them together.
bool ground_finite(const GroundRecords& ground) {
    const GroundPhases& p = ground.grnd_p_diff;
    return all_finite(ground.r_ground_mats.specular) && all_finite(ground.r_ground_mats.backscatter) &&
           all_finite(p.specular) && all_finite(p.backscatter);
}

// The record of the stage that is not finite ("the crown extinction"), or null.
const char* overflowing_record(OverflowStage stage, const Records& records) {
    // The first record found bad is the one named. For the layers that is the scattering before
    // the extinction, so a layer where both overflow is reported by its scattering.
    switch (stage) {
        case OverflowStage::ground:
            return ground_finite(records.ground) ? nullptr : "the ground's reflection or backscatter";
        case OverflowStage::trunks:
            if (!phases_finite(records.trunk.trunk_phase)) return "the trunk scattering";
            if (!all_finite(records.trunk.trunk_m_mat(1)) || !all_finite(records.trunk.trunk_m_mat(2)) ||
                !layer_finite(records.trunk.layer)) {
                return "the trunk extinction";
            }
            return nullptr;
        case OverflowStage::crown:
            if (!crown_phases_finite(records.crown)) return "the crown scattering";
            if (!layer_finite(records.crown.layer)) return "the crown extinction";
            return nullptr;
        case OverflowStage::solution: return solution_finite(records.solution) ? nullptr : "the backscatter";
    }
    return nullptr;
}

// The quantities that size and weight the scatterers of a stage: number densities, sizes and
// layer heights, the variables whose change re-weights a layer or recomputes its scattering
// without touching a permittivity.
bool sizes_or_weights(const SweptVariable& v, unsigned weights, unsigned scattering) {
    constexpr unsigned permittivities = swept::water_permittivity | swept::soil_permittivity |
                                        swept::trunk_permittivity | swept::crown_permittivities |
                                        swept::own_permittivity;
    // The radar's own quantities and variables without a group are never counted as sizes or
    // weights, whatever their bits say.
    if (v.group == VariableGroup::sensor || v.group == VariableGroup::none) return false;
    // A weight bit is enough by itself. A scattering bit counts only without a permittivity bit,
    // so a variable that sets both scattering and trunk_permittivity, and no weight, is left out.
    return (v.recomputes & weights) != 0 ||
           ((v.recomputes & scattering) != 0 && (v.recomputes & permittivities) == 0);
}

bool of_trunks(const SweptVariable& v) {
    return sizes_or_weights(v, swept::trunk_weights, swept::trunk_scattering);
}

bool of_crown(const SweptVariable& v) {
    return sizes_or_weights(v, swept::crown_weights, swept::crown_scatterings | swept::own_scattering);
}

// The quantities the ground stage reads: the radar's, the surface's and those of the permittivity
// of what lies on top (soil, water, snow).
bool of_ground(const SweptVariable& v, const Configuration& config) {
    // The last test drops variables that the configured stand does not use, whose values cannot
    // have caused the overflow.
    return (v.recomputes & swept::ground) != 0 && v.group != VariableGroup::none &&
           stand_uses(v.checked_when, config);
}

bool in_stage(OverflowStage stage, const SweptVariable& v, bool crown_present, const Configuration& config) {
    const bool trunks = of_trunks(v) && config.l_configure(configure::present(constituent::trunk));
    // A variable tied to no constituent counts whenever there is a crown; one tied to a
    // constituent also needs that constituent in the configuration.
    const bool crown =
        of_crown(v) && crown_present &&
        (v.constituent == swept::none || config.l_configure(configure::present(v.constituent)));
    switch (stage) {
        case OverflowStage::ground: return of_ground(v, config);
        case OverflowStage::trunks: return trunks;
        case OverflowStage::crown: return crown;
        // An overflow in the solution may come from any earlier stage, so the quantities of all
        // three are candidates.
        case OverflowStage::solution: return trunks || crown || of_ground(v, config);
    }
    return false;
}

std::string quantity_text(int j, float v) {
    const SweptVariable& variable = swept_variable(j);
    return std::string(variable.name) + " " + list_directed(v) + " " + variable.unit;
}

}  // namespace

void refuse_stage_overflow(OverflowStage stage, bool crown_present, const Records& records) {
    const char* overflowing = overflowing_record(stage, records);
    // The usual way out: the variables are looked at only once a record has been found bad.
    if (overflowing == nullptr) return;
    std::vector<std::string> far_outside, all;
    for (const SweptVariable& v : swept::variables) {
        // Both lists follow the order of the variable table. `all` gives the reader the context of
        // the stage, while `far_outside` decides whether the run stops.
        if (!in_stage(stage, v, crown_present, records.config)) continue;
        const float value = current_value(records.registry, v.number);
        all.push_back(quantity_text(v.number, value));
        if (far_outside_model_range(v.number, value, records.config))
            far_outside.push_back(quantity_text(v.number, value));
    }
    // Without a suspect value the deck cannot be blamed, so the run goes on from here.
    if (far_outside.empty()) return;
    // One suspect gives "X makes ... overflow", two give "X, Y make ... overflow", in the form
    // joined() gives the list.
    stop_with_diagnostic(joined(far_outside) + (far_outside.size() == 1 ? " makes " : " make ") +
                         overflowing +
                         " overflow single precision: far outside where the models are meant to work (the "
                         "quantities of the stage: " +
                         joined(all) + ")");
}

}  // namespace tarven
