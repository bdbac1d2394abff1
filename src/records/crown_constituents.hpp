#pragma once
// The eight crown constituents and where each keeps its records and switches: one table read
// by the deck readers, the sweep engine and the crown layer.
#include <array>

#include "records/configuration.hpp"
#include "records/dielectric.hpp"
#include "records/layers.hpp"
#include "records/registry.hpp"
#include "records/sweep.hpp"
#include "records/variables.hpp"

namespace tarven {

struct CrownConstituent {
    const char* name;           // in messages: "primary branches", "leaves", ...
    const char* file;           // its input file
    const char* sizes_file;     // its optional size-distribution file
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
constexpr CrownConstituent crown_entry(Constituent id, const char* file, const char* sizes_file,
                                       const char* size, int size_line, int orientation_line,
                                       int scattering_flag, Group<5> Registry::*group) {
    const ConstituentRow& r = row(id);
    return {r.name,   file,         sizes_file, size,           size_line,       orientation_line,
            r.number, r.crown_slot, r.medium,   r.distribution, scattering_flag, group};
}

// In the order the crown layer updates them: primary branches, leaves, needles, then branch
// classes 2 to 6.
inline constexpr std::array<CrownConstituent, 8> crown_constituents{{
    crown_entry(Constituent::br1, "branch_primary.input", "branch_primary_sizes.input", "branch length (m)",
                29, 54, flag::br1_scattering, &Registry::br1),
    crown_entry(Constituent::leaf, "leaf.input", "leaf_sizes.input", "leaf thickness (cm)", 28, 51,
                flag::leaf_scattering, &Registry::leaf),
    crown_entry(Constituent::needle, "needle.input", "needle_sizes.input", "needle length (cm)", 28, 53,
                flag::needle_scattering, &Registry::ndl),
    crown_entry(Constituent::br2, "branch_secondary.input", "branch_secondary_sizes.input",
                "branch length (m)", 29, 54, flag::br2_scattering, &Registry::br2),
    crown_entry(Constituent::br3, "branch_3rd.input", "branch_3rd_sizes.input", "branch length (m)", 29, 54,
                flag::br3_scattering, &Registry::br3),
    crown_entry(Constituent::br4, "branch_4th.input", "branch_4th_sizes.input", "branch length (m)", 29, 54,
                flag::br4_scattering, &Registry::br4),
    crown_entry(Constituent::br5, "branch_5th.input", "branch_5th_sizes.input", "branch length (m)", 29, 54,
                flag::br5_scattering, &Registry::br5),
    crown_entry(Constituent::br6, "branch_6th.input", "branch_6th_sizes.input", "branch length (m)", 29, 54,
                flag::br6_scattering, &Registry::br6),
}};

// Whether the size (element 5) of `c`'s size classes follows their diameter: a branch's or a
// needle's length is in proportion to its diameter; a leaf keeps its thickness.
constexpr bool size_follows_diameter(const CrownConstituent& c) { return c.k != constituent::leaf; }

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

// Whether the deck gives the number density of `c` per tree, not per cubic metre of crown.
inline bool density_per_tree(const Configuration& config, const CrownConstituent& c) {
    return config.density_per_tree(c.k);
}

// The number of `c` per cubic metre of crown: the deck's number density, or its number per tree
// times the trees per square metre over the crown height.
inline float crown_number_density(const Configuration& config, const Registry& reg,
                                  const CrownConstituent& c) {
    const float n = group_of(reg, c).value(particle_element::number_density);
    if (!density_per_tree(config, c)) return n;
    return static_cast<float>(static_cast<double>(n) * reg.canopy.value(canopy_element::tree_density) /
                              reg.canopy.value(canopy_element::crown_height));
}

// The number of `c` per square metre of ground: per tree times the trees per square metre, or
// per cubic metre times the crown height.
inline double crown_number_per_area(const Configuration& config, const Registry& reg,
                                    const CrownConstituent& c) {
    const double n = group_of(reg, c).value(particle_element::number_density);
    return n * (density_per_tree(config, c) ? reg.canopy.value(canopy_element::tree_density)
                                            : reg.canopy.value(canopy_element::crown_height));
}

// Whether swept variable j is the number density of a crown constituent given per tree.
inline bool density_per_tree_variable(int j, const Configuration& config) {
    const SweptVariable& v = swept_variable(j);
    return v.constituent != 0 && v.element == particle_element::number_density &&
           density_per_tree(config, crown_constituent(v.constituent));
}

// Whether any present crown constituent has its number density per tree.
inline bool any_density_per_tree(const Configuration& config) {
    for (const CrownConstituent& c : crown_constituents) {
        if (config.l_configure(configure::present(c.k)) && density_per_tree(config, c)) return true;
    }
    return false;
}

}  // namespace tarven
