#pragma once
// The eight crown constituents and where each keeps its records and switches: one table read
// by the deck readers, the sweep engine and the crown layer.
#include <array>

#include "records/configuration.hpp"
#include "records/dielectric.hpp"
#include "records/layers.hpp"
#include "records/registry.hpp"
#include "records/sweep.hpp"

namespace tarven {

struct CrownConstituent {
    const char* name;            // in messages: "primary branches", "leaves", ...
    const char* file;            // its input file
    const char* size;            // element 5 of its group with its unit: "branch length (m)", ...
    int size_line;               // the line of the input file that holds element 5
    int orientation_line;        // the line of the input file that holds its orientation code
    int k;                       // constituent number (l_configure; also its permittivity table number)
    int slot;                    // crown_phase slot and m_mat slot
    int medium;                  // c_dielectric element; the models read its conjugate
    int pdf_position;            // i_pdf element of its orientation code
    int scattering_flag;         // l_flags element
    Group<5> Registry::*group;   // r_br1 .. r_br6, r_leaf, r_ndl
};

// In the order the crown layer updates them: primary branches, leaves, needles, then branch
// classes 2 to 6.
inline constexpr std::array<CrownConstituent, 8> crown_constituents{{
    {"primary branches", "branch_primary.input", "branch length (m)", 29, 54,
     constituent::br1, crown_slot::br1, medium::br1, 2, flag::br1_scattering, &Registry::br1},
    {"leaves", "leaf.input", "leaf thickness (cm)", 28, 51,
     constituent::leaf, crown_slot::leaf, medium::leaf, 1, flag::leaf_scattering, &Registry::leaf},
    {"needles", "needle.input", "needle length (cm)", 28, 53,
     constituent::needle, crown_slot::needle, medium::needle, 8, flag::needle_scattering, &Registry::ndl},
    {"secondary branches", "branch_secondary.input", "branch length (m)", 29, 54,
     constituent::br2, crown_slot::br2, medium::br2, 3, flag::br2_scattering, &Registry::br2},
    {"3rd-order branches", "branch_3rd.input", "branch length (m)", 29, 54,
     constituent::br3, crown_slot::br3, medium::br3, 4, flag::br3_scattering, &Registry::br3},
    {"4th-order branches", "branch_4th.input", "branch length (m)", 29, 54,
     constituent::br4, crown_slot::br4, medium::br4, 5, flag::br4_scattering, &Registry::br4},
    {"5th-order branches", "branch_5th.input", "branch length (m)", 29, 54,
     constituent::br5, crown_slot::br5, medium::br5, 6, flag::br5_scattering, &Registry::br5},
    {"6th-order branches", "branch_6th.input", "branch length (m)", 29, 54,
     constituent::br6, crown_slot::br6, medium::br6, 7, flag::br6_scattering, &Registry::br6},
}};

// The table entry of crown constituent k (constituent number).
constexpr const CrownConstituent& crown_constituent(int k) {
    for (const CrownConstituent& c : crown_constituents) {
        if (c.k == k) return c;
    }
    return crown_constituents[0];
}

// The branch class (1..6) of a table entry, 0 for leaves and needles.
constexpr int branch_class_of(const CrownConstituent& c) {
    return c.k >= constituent::br1 && c.k <= constituent::br6 ? c.k - constituent::br1 + 1 : 0;
}

// The table entry of branch class 1..6.
constexpr const CrownConstituent& branch_constituent(int branch_class) {
    return branch_class == 1 ? crown_constituents[0] : crown_constituents[static_cast<std::size_t>(branch_class + 1)];
}

}  // namespace tarven
