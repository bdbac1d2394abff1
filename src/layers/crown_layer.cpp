#include "layers/crown_layer.hpp"

#include "layers/polarimetry.hpp"
#include "layers/propagation.hpp"

namespace tarven {

namespace {

// Number density (per cubic metre) of the constituent in crown slot s.
float slot_density(const Registry& reg, int slot) {
    switch (slot) {
        case crown_slot::needle: return reg.ndl.value(3);
        case crown_slot::leaf: return reg.leaf.value(3);
        case crown_slot::br1: return reg.br1.value(3);
        case crown_slot::br2: return reg.br2.value(3);
        case crown_slot::br3: return reg.br3.value(3);
        case crown_slot::br4: return reg.br4.value(3);
        case crown_slot::br5: return reg.br5.value(3);
        default: return reg.br6.value(3);
    }
}

}  // namespace

void crown_layer(bool crown_present, const Registry& reg, const SweepState& sweep, CrownRecords& crown) {
    if (!crown_present) {
        for (int pair = 1; pair <= 4; ++pair) crown.crown_phase(pair, crown_slot::total) = Mat4{};
        crown.layer.mmats.fill(CMat2{});
        crown.crown_spec_p.fill(PhaseTriple{});
    } else {
        for (int pair = 1; pair <= 4; ++pair) {
            Mat4 total;
            for (int slot = crown_slot::needle; slot <= crown_slot::br6; ++slot) {
                add_scaled(total, crown.crown_phase(pair, slot), slot_density(reg, slot));
            }
            crown.crown_phase(pair, crown_slot::total) = total;
        }
        for (int d = 1; d <= 2; ++d) {
            CMat2 m;
            for (int slot = crown_slot::needle; slot <= crown_slot::br6; ++slot) {
                add_scaled(m, crown.m_mat(slot)(d), slot_density(reg, slot));
            }
            crown.layer.mmats(d) = m;
        }
        const auto& total = [&](int pair) -> const Mat4& { return crown.crown_phase(pair, crown_slot::total); };
        crown.crown_spec_p(1) = phase_diff(flip_stokes(total(1)));
        crown.crown_spec_p(2) = phase_diff(total(2));
        crown.crown_spec_p(3) = phase_diff(total(3));
        crown.crown_spec_p(4) = phase_diff(flip_stokes(total(4)));
    }
    propagate_layer(reg.canopy.value(2), sweep.radar_angle(2), sweep.radar_freq(3), crown.layer);
}

}  // namespace tarven
