#include "layers/stand_biomass.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "common/console.hpp"
#include "common/stop.hpp"
#include "distributions/crown_size.hpp"
#include "distributions/trunk_size.hpp"
#include "records/crown_constituents.hpp"

namespace tarven {

namespace {

constexpr double cm = 0.01;              // m
constexpr double g_per_cm3 = 1000.0;     // kg/m3
constexpr double t_ha_per_kg_m2 = 10.0;  // 1 kg/m2 = 10 t/ha

double disc_area(double diameter_cm) {
    return std::numbers::pi * (diameter_cm * cm) * (diameter_cm * cm) / 4.0;
}

// The dry density (g/cm3) of constituent k: the deck's under the dry-density form, else the default.
double dry_density(int k, float deck_value, const Configuration& config, bool& is_default) {
    is_default = takes_default_dry_density(k, config);
    if (!is_default) return deck_value;
    return k == constituent::leaf || k == constituent::needle ? default_foliage_dry_density
                                                              : default_wood_dry_density;
}

// The mean stem volume of a tree (m3): of the trunk, or over the classes of the diameter
// histogram where the trunk layer averages over them (each class's share is its density times
// its width, and its height follows from its diameter).
double trunk_volume(const Configuration& config, const Registry& registry) {
    const float height = registry.canopy.value(canopy_element::trunk_height),
                diameter = registry.trunk.value(trunk_element::diameter);
    if (!trunks_size_averaged(config)) return disc_area(diameter) * height;
    const TrunkSizeClasses c = pdf_tr_size_setup(config.i_pdf_size(row(Constituent::trunk).distribution),
                                                 height, diameter, config.trunk_hist);
    double volume = 0.0;
    for (int i = 1; i <= c.diameter_count; ++i)
        volume += static_cast<double>(c.diameter_density(i)) * c.diameter_width(i) *
                  disc_area(c.diameter(i)) * c.height(i);
    return volume;
}

// The dry mass (kg/m2) of crown constituent `c` of dry density `density` (kg/m3): over its size
// classes in their order, each its weight times the mass of that many particles of its size.
double crown_mass_per_area(const Configuration& config, const Registry& registry, const CrownConstituent& c,
                           double density) {
    const CrownSizeClasses classes = crown_size_classes(config, registry, c);
    const double number = crown_number_per_area(config, registry, c);
    // Element 5: a branch's length in m, a needle's length and a leaf's thickness in cm.
    const bool branch = branch_class_of(c) != 0;
    double kg_per_m2 = 0.0;
    for (int n = 0; n < classes.count; ++n) {
        const SizeClass& s = classes.classes[static_cast<std::size_t>(n)];
        const double extent = branch ? s.size : s.size * cm;
        kg_per_m2 += s.weight * (number * disc_area(s.diameter_cm) * extent * density);
    }
    return kg_per_m2;
}

std::string value_text(const char* name, double v) {
    return std::string(name) + " " + list_directed(static_cast<float>(v));
}

// The values a part's biomass is formed from, for the stop that names them.
std::string biomass_inputs(int k, const Configuration& config, const Registry& registry,
                           double dry_density_g_cm3) {
    if (k == constituent::trunk) {
        return value_text("tree density (per m2)", registry.canopy.value(canopy_element::tree_density)) +
               ", " + value_text("trunk diameter (cm)", registry.trunk.value(trunk_element::diameter)) +
               ", " + value_text("trunk height (m)", registry.canopy.value(canopy_element::trunk_height)) +
               ", " + value_text("dry density (g/cm3)", dry_density_g_cm3);
    }
    const CrownConstituent& c = crown_constituent(k);
    const Group<5>& g = group_of(registry, c);
    const char* per = density_per_tree(config, c) ? "number density (per tree)" : "number density (per m3)";
    return value_text(per, g.value(particle_element::number_density)) + ", " +
           value_text("diameter (cm)", g.value(particle_element::diameter)) + ", " +
           value_text(c.size, g.value(particle_element::size)) + ", " +
           value_text("dry density (g/cm3)", dry_density_g_cm3) + ", " +
           value_text("crown height (m)", registry.canopy.value(canopy_element::crown_height)) +
           (density_per_tree(config, c)
                ? ", " +
                      value_text("tree density (per m2)", registry.canopy.value(canopy_element::tree_density))
                : "") +
           (config.crown_sizes(c.k).form != SizeForm::none ? std::string(", size classes of ") + c.sizes_file
                                                           : "");
}

}  // namespace

double StandBiomass::total() const {
    double sum = 0.0;
    for (const double p : parts) sum += p;
    return sum;
}

StandBiomass stand_biomass(const Configuration& config, const Registry& registry) {
    StandBiomass b;
    for (std::size_t n = 0; n < biomass_parts; ++n) {
        const int k = biomass_part_constituents[n];
        if (!config.l_configure(configure::present(k))) continue;
        bool is_default = false;
        double kg_per_m2 = 0.0, density_g_cm3 = 0.0;
        if (k == constituent::trunk) {
            density_g_cm3 =
                dry_density(k, registry.trunk.value(trunk_element::dry_density), config, is_default);
            const double density = density_g_cm3 * g_per_cm3;
            kg_per_m2 = registry.canopy.value(canopy_element::tree_density) * trunk_volume(config, registry) *
                        density;
        } else {
            const CrownConstituent& c = crown_constituent(k);
            const Group<5>& g = group_of(registry, c);
            density_g_cm3 = dry_density(k, g.value(particle_element::dry_density), config, is_default);
            const double density = density_g_cm3 * g_per_cm3;
            kg_per_m2 = crown_mass_per_area(config, registry, c, density);
        }
        b.parts[n] = kg_per_m2 * t_ha_per_kg_m2;
        b.default_density[n] = is_default;
        if (!(std::abs(b.parts[n]) <= std::numeric_limits<float>::max())) {
            stop_with_diagnostic(
                std::string("the biomass of the ") + biomass_part_names[n] + " is beyond single precision: " +
                biomass_inputs(k, config, registry, density_g_cm3) + ": far outside what a stand holds");
        }
    }
    // Parts that each fit may not fit together.
    if (!(std::abs(b.total()) <= std::numeric_limits<float>::max())) {
        std::string parts;
        for (std::size_t n = 0; n < biomass_parts; ++n) {
            if (b.parts[n] != 0.0)
                parts += (parts.empty() ? "" : ", ") + value_text(biomass_part_names[n], b.parts[n]);
        }
        stop_with_diagnostic("the biomass of the stand is beyond single precision: its parts (t/ha) " +
                             parts + ": far outside what a stand holds");
    }
    return b;
}

}  // namespace tarven
