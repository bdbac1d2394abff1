#include "output/result_cube.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/version.hpp"
#include "input/quantity_names.hpp"
#include "input/registry_ops.hpp"
#include "input/swept_values.hpp"
#include "layers/stand_biomass.hpp"
#include "output/stand_permittivities.hpp"
#include "output/tidy_results.hpp"
#include "records/crown_constituents.hpp"

namespace tarven {

namespace {

constexpr float missing = std::numeric_limits<float>::quiet_NaN();

// The scattering terms, in the order of stokes_mats and of the tidy CSV.
const std::vector<std::string> term_labels{"total",        "ground_crown_ground", "crown_ground",
                                           "ground_crown", "direct_crown",        "trunk_ground",
                                           "ground_trunk", "direct_ground"};

// Whether quantity j describes a part of this stand: a constituent, surface or layer it has.
bool describes_the_stand(int j, const Configuration& config) {
    const auto& present = config.l_configure;
    const swept::Variable& v = swept_variable(j);
    if (v.constituent != swept::none) return present(configure::present(v.constituent));
    const bool crown = has_crown(config);
    switch (v.group) {
        case VariableGroup::trunk:
        case VariableGroup::trunk_sig: return present(configure::present(constituent::trunk));
        case VariableGroup::canopy: return j == 12 ? crown : present(configure::present(constituent::trunk));
        case VariableGroup::soil: return config.l_surface_type(surface::soil);
        case VariableGroup::water: return config.l_surface_type(surface::water);
        case VariableGroup::snow:
        case VariableGroup::none: return config.l_surface_type(surface::snow);
        case VariableGroup::environ:
            if (j == 30) return config.l_surface_type(surface::soil);
            if (j == 32) return config.l_surface_type(surface::water);
            return crown || present(configure::present(constituent::trunk));
        default: return true;
    }
}

// "number of leaves per tree" for "number of leaves per unit crown volume".
std::string per_tree_long_name(std::string long_name) {
    const std::string per_volume = "per unit crown volume";
    const std::size_t at = long_name.find(per_volume);
    if (at != std::string::npos) long_name.replace(at, per_volume.size(), "per tree");
    return long_name;
}

// The name of quantity j in the cube: its key, or the permittivity it walks through.
CubeCoordinate coordinate_of(int j, const Configuration& config) {
    CubeCoordinate c;
    c.variable = j;
    const QuantityName& name = quantity_name(j);
    if (const PermittivityMedium* medium = table_permittivity(j, config.l_configure)) {
        c.name = csv_column_name(j, config);
        c.long_name = std::string("real part of the relative permittivity from ") + medium->table_file;
        c.units = "1";
    } else if (density_per_tree_variable(j, config)) {
        c.name = name.key;
        c.long_name = per_tree_long_name(name.long_name);
        c.units = "1";
    } else {
        c.name = name.key;
        c.long_name = name.long_name;
        c.units = name.units;
    }
    if (j == 1) c.standard_name = "angle_of_incidence";
    if (j == 2) c.standard_name = "radiation_frequency";
    return c;
}

// The values of quantity j in sweep order (the first `count`), as the decimals the deck means.
void add_values(CubeCoordinate& c, int count, const Records& records) {
    walk_variable(c.variable, records.config.l_configure, records.registry, [&](int index, float v) {
        std::string text =
            swept_value_text(c.variable, index, v, records.config.l_configure, records.registry);
        c.values.push_back(std::strtod(text.c_str(), nullptr));
        c.texts.push_back(std::move(text));
        return index < count;
    });
}

int add_dimension(CubeLayout& layout, std::string name, std::vector<std::string> labels) {
    const std::size_t size = labels.size();
    layout.dimensions.push_back({std::move(name), size, std::move(labels), 0, 0});
    return static_cast<int>(layout.dimensions.size() - 1);
}

void add_variable(CubeLayout& layout, CubeVariable v) {
    v.count = 1;
    for (const int d : v.dimensions) v.count *= layout.dimensions[static_cast<std::size_t>(d)].size;
    v.offset = layout.values_per_combination;
    layout.values_per_combination += v.count;
    layout.variables.push_back(std::move(v));
}

// Which constituents' dry densities are the defaults, for the biomass's comment.
std::string default_density_comment(const Configuration& config, const Registry& registry) {
    const StandBiomass b = stand_biomass(config, registry);
    std::string wood, foliage;
    for (std::size_t n = 0; n < biomass_parts; ++n) {
        if (!b.default_density[n]) continue;
        std::string& list = n >= 7 ? foliage : wood;
        list += (list.empty() ? "" : ", ") + std::string(biomass_part_names[n]);
    }
    std::string text =
        "above-ground dry biomass: number per unit ground area x volume x dry-material density";
    if (!wood.empty()) text += "; default dry density 0.5 g cm-3 (wood) for " + wood;
    if (!foliage.empty()) text += "; default dry density 0.3 g cm-3 (foliage) for " + foliage;
    return text + (wood.empty() && foliage.empty() ? "; every dry density from the deck" : "");
}

void add_result_variables(CubeLayout& layout, const Records& records) {
    const bool mueller = records.config.l_files(optional_file::polarimetric);
    const int term = add_dimension(layout, "term", term_labels);
    const int received = add_dimension(layout, "polarization_received", {"v", "h"});
    const int transmitted = add_dimension(layout, "polarization_transmitted", {"v", "h"});
    const int pair = add_dimension(layout, "phase_pair", {"hh_vv", "vh_vv", "hv_vv"});
    const int direction = add_dimension(layout, "direction", {"up", "down"});
    const int polarization = add_dimension(layout, "polarization", {"v", "h"});
    add_variable(layout, {"sigma0",
                          "backscattering coefficient per unit ground area",
                          "1",
                          "surface_backwards_scattering_coefficient_of_radar_wave",
                          {term, received, transmitted}});
    add_variable(layout, {"sigma0_db",
                          "backscattering coefficient per unit ground area in decibels",
                          "dB",
                          "",
                          {term, received, transmitted},
                          0,
                          0,
                          true});
    add_variable(layout, {"phase_difference",
                          "phase difference of the hh, vh and hv returns against vv",
                          "degree",
                          "",
                          {term, pair},
                          0,
                          0,
                          true});
    for (const char* layer : {"canopy", "crown", "trunk"}) {
        add_variable(layout, {std::string(layer) + "_transmissivity",
                              std::string("one-way power transmissivity of the ") + layer +
                                  (std::string(layer) == "canopy" ? " (crown and trunk layers)" : " layer"),
                              "1",
                              "",
                              {direction, polarization}});
    }
    for (const char* layer : {"crown", "trunk"}) {
        add_variable(layout,
                     {std::string(layer) + "_extinction",
                      std::string("extinction coefficient of the ") + layer + " layer (nepers per metre)",
                      "m-1",
                      "",
                      {direction, polarization}});
    }
    const int part =
        add_dimension(layout, "constituent",
                      std::vector<std::string>(biomass_part_names.begin(), biomass_part_names.end()));
    const std::string comment = default_density_comment(records.config, records.registry);
    add_variable(layout, {"biomass",
                          "above-ground dry biomass of each constituent",
                          "t ha-1",
                          "",
                          {part},
                          0,
                          0,
                          false,
                          comment});
    add_variable(
        layout,
        {"biomass_total", "above-ground dry biomass of the stand", "t ha-1", "", {}, 0, 0, false, comment});
    for (const PermittivityPart& p : stand_permittivities(records.config)) {
        add_variable(layout, {p.name(), p.long_name(), "1", "", {}});
    }
    if (mueller) {
        const int row = add_dimension(layout, "stokes_row", {});
        layout.dimensions[static_cast<std::size_t>(row)].size = 4;
        const int column = add_dimension(layout, "stokes_column", {});
        layout.dimensions[static_cast<std::size_t>(column)].size = 4;
        add_variable(layout, {"mueller",
                              "transformation (Mueller) matrix of the canopy, as polarimetric.out",
                              "1",
                              "",
                              {term, row, column}});
    }
}

std::string nesting_text(const CubeLayout& layout) {
    std::string text;
    for (std::size_t d = 0; d < layout.sweep_dimensions; ++d) {
        const CubeDimension& dim = layout.dimensions[d];
        std::string names;
        for (const CubeCoordinate& c : layout.coordinates) {
            if (c.dimension == static_cast<int>(d)) names += (names.empty() ? "" : " and ") + c.name;
        }
        text += (text.empty() ? "" : ", ") + names + " (level " + std::to_string(dim.level) + ", " +
                std::to_string(dim.size) + " values)";
    }
    return text.empty() ? "one combination" : text + "; outermost first, the last varies fastest";
}

}  // namespace

CubeLayout cube_layout(const Records& records,
                       const std::vector<std::pair<std::string, std::string>>& deck_digests) {
    CubeLayout layout;
    const SweepState& sweep = records.sweep;
    const Configuration& config = records.config;
    // The varying quantities by loop level, outermost first; within a level, in variable order.
    std::vector<int> levels;
    for (int j = 1; j <= variable_count; ++j) {
        if (!sweep.l_flags(flag::varies(j))) continue;
        const int level = sweep.i_nest(j, 2);
        if (std::find(levels.begin(), levels.end(), level) == levels.end()) levels.push_back(level);
    }
    std::sort(levels.begin(), levels.end(), [](int a, int b) { return a > b; });
    for (const int level : levels) {
        const int d = static_cast<int>(layout.dimensions.size());
        for (int j = 1; j <= variable_count; ++j) {
            if (!sweep.l_flags(flag::varies(j)) || sweep.i_nest(j, 2) != level) continue;
            CubeCoordinate c = coordinate_of(j, config);
            c.dimension = d;
            if (static_cast<int>(layout.dimensions.size()) == d) {
                layout.dimensions.push_back(
                    {c.name, static_cast<std::size_t>(sweep.i_count(j, 1)), {}, level, j});
                layout.combinations *= sweep.i_count(j, 1);
            }
            add_values(c, sweep.i_count(j, 1), records);
            layout.coordinates.push_back(std::move(c));
        }
    }
    layout.sweep_dimensions = layout.dimensions.size();
    for (int j = 1; j <= variable_count; ++j) {
        if (sweep.l_flags(flag::varies(j)) || !describes_the_stand(j, config)) continue;
        if (replaced_by_permittivity_table(j, config.l_configure) &&
            table_permittivity(j, config.l_configure) == nullptr) {
            continue;  // a table's selection leaves it unused
        }
        CubeCoordinate c = coordinate_of(j, config);
        add_values(c, 1, records);
        if (!c.values.empty()) layout.coordinates.push_back(std::move(c));
    }
    add_result_variables(layout, records);
    layout.attributes = {{"Conventions", "CF-1.8"},
                         {"title", "Polarimetric radar backscatter of a forest stand"},
                         {"source", std::string("tarven ") + program_version},
                         {"program_version", program_version},
                         {"nesting", nesting_text(layout)}};
    std::string digests;
    for (const auto& [name, sha256] : deck_digests)
        digests += (digests.empty() ? "" : "\n") + name + " " + sha256;
    layout.attributes.emplace_back("deck_sha256", digests);
    return layout;
}

CubeEntry cube_entry(const CubeLayout& layout, const Records& records) {
    CubeEntry entry;
    for (std::size_t d = 0; d < layout.sweep_dimensions; ++d) {
        const CubeDimension& dim = layout.dimensions[d];
        entry.position =
            entry.position * static_cast<long long>(dim.size) + (records.sweep.i_count(dim.variable, 2) - 1);
    }
    std::vector<float>& v = entry.values;
    v.reserve(layout.values_per_combination);
    const auto& sigma = records.output.sigma_0;
    const auto put = [&](float value, const char* what) {
        if (!std::isfinite(value) && entry.non_finite.empty()) entry.non_finite = what;
        v.push_back(value);
    };
    for (int m = 1; m <= 8; ++m) {
        for (int r = 1; r <= 2; ++r) {
            for (int t = 1; t <= 2; ++t) put(sigma.linear(m - 1)(r, t), "sigma0");
        }
    }
    const auto scatters = [&](int m, int r, int t) { return sigma.linear(m - 1)(r, t) > 0.0f; };
    for (int m = 1; m <= 8; ++m) {
        for (int r = 1; r <= 2; ++r) {
            for (int t = 1; t <= 2; ++t) {
                if (scatters(m, r, t)) {
                    put(sigma.db(m - 1)(r, t), "sigma0_db");
                } else {
                    v.push_back(missing);
                }
            }
        }
    }
    for (int m = 1; m <= 8; ++m) {
        const bool exists = scatters(m, 1, 1) || scatters(m, 2, 2) || scatters(m, 2, 1) || scatters(m, 1, 2);
        for (int k = 1; k <= 3; ++k) {
            if (exists) {
                put(records.solution.phase_diff_mats(m)(k), "phase_difference");
            } else {
                v.push_back(missing);
            }
        }
    }
    // The diagonals of both directions of the transmissivities, then of the extinction matrices.
    const auto put_diagonals = [&](const auto& matrices, const char* name) {
        for (int d = 1; d <= 2; ++d) {
            for (int p = 1; p <= 2; ++p) put(matrices(d)(p, p), name);
        }
    };
    put_diagonals(records.solution.canopy_ext, "canopy_transmissivity");
    put_diagonals(records.crown.layer.ext, "crown_transmissivity");
    put_diagonals(records.trunk.layer.ext, "trunk_transmissivity");
    put_diagonals(records.crown.layer.kappa, "crown_extinction");
    put_diagonals(records.trunk.layer.kappa, "trunk_extinction");
    const StandBiomass biomass = stand_biomass(records.config, records.registry);
    for (const double part : biomass.parts) put(static_cast<float>(part), "biomass");
    put(static_cast<float>(biomass.total()), "biomass_total");
    for (const PermittivityPart& p : stand_permittivities(records.config)) {
        put(p.value(records.dielectric.c_dielectric), p.name().c_str());
    }
    if (v.size() < layout.values_per_combination) {
        for (int m = 1; m <= 8; ++m) {
            for (int row = 1; row <= 4; ++row) {
                for (int column = 1; column <= 4; ++column)
                    put(records.solution.stokes_mats(m)(row, column), "mueller");
            }
        }
    }
    return entry;
}

std::vector<std::size_t> cube_chunk(const CubeLayout& layout, const CubeVariable& v) {
    std::vector<std::size_t> chunk(layout.sweep_dimensions, 1);
    if (!chunk.empty()) chunk.back() = layout.dimensions[layout.sweep_dimensions - 1].size;
    for (const int d : v.dimensions) chunk.push_back(layout.dimensions[static_cast<std::size_t>(d)].size);
    return chunk;
}

}  // namespace tarven
