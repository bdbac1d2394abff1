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
    const char* name;           // in messages: "primary branches", "leaves", ...
    const char* file;           // its input file
    const char* size;           // element 5 of its group with its unit: "branch length (m)", ...
    int size_line;              // the line of the input file that holds element 5
    int orientation_line;       // the line of the input file that holds its orientation code
    int k;                      // constituent number (l_configure; also its permittivity table number)
    int slot;                   // crown_phase slot and m_mat slot
    int medium;                 // c_dielectric element; the models read its conjugate
    int pdf_position;           // i_pdf element of its orientation code
    int scattering_flag;        // l_flags element
    Group<5> Registry::*group;  // r_br1 .. r_br6, r_leaf, r_ndl
};

// The entry of constituent `id`: its numbers from its row, the rest as given.
constexpr CrownConstituent crown_entry(Constituent id, const char* file, const char* size, int size_line,
                                       int orientation_line, int scattering_flag, Group<5> Registry::*group) {
    const ConstituentRow& r = row(id);
    return {r.name,   file,         size,     size_line,      orientation_line,
            r.number, r.crown_slot, r.medium, r.distribution, scattering_flag,
            group};
}

// In the order the crown layer updates them: primary branches, leaves, needles, then branch
// classes 2 to 6.
inline constexpr std::array<CrownConstituent, 8> crown_constituents{{
    crown_entry(Constituent::br1, "branch_primary.input", "branch length (m)", 29, 54, flag::br1_scattering,
                &Registry::br1),
    crown_entry(Constituent::leaf, "leaf.input", "leaf thickness (cm)", 28, 51, flag::leaf_scattering,
                &Registry::leaf),
    crown_entry(Constituent::needle, "needle.input", "needle length (cm)", 28, 53, flag::needle_scattering,
                &Registry::ndl),
    crown_entry(Constituent::br2, "branch_secondary.input", "branch length (m)", 29, 54, flag::br2_scattering,
                &Registry::br2),
    crown_entry(Constituent::br3, "branch_3rd.input", "branch length (m)", 29, 54, flag::br3_scattering,
                &Registry::br3),
    crown_entry(Constituent::br4, "branch_4th.input", "branch length (m)", 29, 54, flag::br4_scattering,
                &Registry::br4),
    crown_entry(Constituent::br5, "branch_5th.input", "branch length (m)", 29, 54, flag::br5_scattering,
                &Registry::br5),
    crown_entry(Constituent::br6, "branch_6th.input", "branch length (m)", 29, 54, flag::br6_scattering,
                &Registry::br6),
}};

// The group record of a crown constituent.
inline const Group<5>& group_of(const Registry& reg, const CrownConstituent& c) { return reg.*c.group; }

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
    return branch_class == 1 ? crown_constituents[0]
                             : crown_constituents[static_cast<std::size_t>(branch_class + 1)];
}

}  // namespace tarven
