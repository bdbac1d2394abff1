#include "output/tidy_results.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/console.hpp"
#include "input/registry_ops.hpp"
#include "input/swept_values.hpp"
#include "layers/stand_biomass.hpp"
#include "output/stand_permittivities.hpp"
#include "records/crown_constituents.hpp"

namespace tarven {

namespace {

// Column names of the 61 swept variables, with their units.
constexpr std::array<const char*, variable_count> variable_columns{{
    "look_angle_deg",
    "frequency_ghz",
    "soil_moisture",
    "rms_height_cm",
    "correlation_length_cm",
    "sand_percent",
    "clay_percent",
    "salinity_ppt",
    "trunk_moisture",
    "tree_density_per_m2",
    "trunk_dry_density_g_cm3",
    "crown_height_m",
    "trunk_diameter_cm",
    "trunk_height_m",
    "leaf_moisture",
    "leaf_dry_density_g_cm3",
    "leaf_density_per_m3",
    "leaf_diameter_cm",
    "leaf_thickness_cm",
    "needle_moisture",
    "needle_dry_density_g_cm3",
    "needle_density_per_m3",
    "needle_diameter_cm",
    "needle_length_cm",
    "branch1_moisture",
    "branch1_dry_density_g_cm3",
    "branch1_density_per_m3",
    "branch1_diameter_cm",
    "branch1_length_m",
    "soil_temperature_c",
    "vegetation_temperature_c",
    "water_temperature_c",
    "branch2_moisture",
    "branch2_dry_density_g_cm3",
    "branch2_density_per_m3",
    "branch2_diameter_cm",
    "branch2_length_m",
    "branch3_moisture",
    "branch3_dry_density_g_cm3",
    "branch3_density_per_m3",
    "branch3_diameter_cm",
    "branch3_length_m",
    "branch4_moisture",
    "branch4_dry_density_g_cm3",
    "branch4_density_per_m3",
    "branch4_diameter_cm",
    "branch4_length_m",
    "branch5_moisture",
    "branch5_dry_density_g_cm3",
    "branch5_density_per_m3",
    "branch5_diameter_cm",
    "branch5_length_m",
    "branch6_moisture",
    "branch6_dry_density_g_cm3",
    "branch6_density_per_m3",
    "branch6_diameter_cm",
    "branch6_length_m",
    "trunk_diameter_spread",
    "trunk_height_spread",
    "snow_thickness_m",
    "snow_permittivity_real",
}};

// The media of the permittivity tables, by table number 1..11.
constexpr std::array<const char*, 11> table_media{{"trunk", "branch1", "branch2", "branch3", "branch4",
                                                   "branch5", "branch6", "leaf", "needle", "ground", "snow"}};

// The scattering terms, in the order of stokes_mats.
constexpr std::array<const char*, 8> term_names{{"total", "ground_crown_ground", "crown_ground",
                                                 "ground_crown", "direct_crown", "trunk_ground",
                                                 "ground_trunk", "direct_ground"}};

// A computed result: the shortest text that reads back as the same single-precision value.
std::string number(float v) { return list_directed(v); }

// The value of swept variable j at this combination: its current value, or the real part of
// the permittivity it walks through.
float variable_value(int j, const Records& r) {
    if (const PermittivityMedium* m = table_permittivity(j, r.config.l_configure)) {
        return r.dielectric.c_dielectric(m->element).real();
    }
    return current_value(r.registry, j);
}

// Each varying input as the decimal the deck means, so that it compares equal to the deck's text.
std::string leading_fields(const std::vector<int>& varying, const Records& r, int combination, int family) {
    std::string row = std::to_string(combination) + "," + std::to_string(family);
    for (const int j : varying) {
        row += "," + swept_value_text(j, r.sweep.i_count(j, 2), variable_value(j, r), r.config.l_configure,
                                      r.registry);
    }
    return row;
}

std::string leading_header(const std::vector<int>& varying, const Configuration& config) {
    std::string header = "combination,family";
    for (const int j : varying) header += "," + csv_column_name(j, config);
    return header;
}

}  // namespace

std::string csv_column_name(int j, const Configuration& config) {
    if (table_permittivity(j, config.l_configure) != nullptr) {
        const int m = swept_variable(j).walks_table;
        return std::string(table_media[static_cast<std::size_t>(m - 1)]) + "_permittivity_real";
    }
    std::string name = variable_columns[static_cast<std::size_t>(j - 1)];
    if (density_per_tree_variable(j, config)) name.replace(name.rfind("_per_m3"), 7, "_per_tree");
    return name;
}

std::vector<int> varying_variables(const SweepState& sweep) {
    std::vector<int> v;
    for (int j = 1; j <= variable_count; ++j) {
        if (sweep.l_flags(flag::varies(j))) v.push_back(j);
    }
    return v;
}

std::string results_header(const std::vector<int>& varying, const Configuration& config) {
    return leading_header(varying, config) +
           ",term,sigma0_vv_db,sigma0_hh_db,sigma0_hv_db,sigma0_vh_db,sigma0_vv,sigma0_hh,sigma0_hv,sigma0_"
           "vh,"
           "phase_hh_vv_deg,phase_vh_vv_deg,phase_hv_vv_deg";
}

std::vector<std::string> results_rows(const std::vector<int>& varying, const Records& r, int combination,
                                      int family) {
    const std::string lead = leading_fields(varying, r, combination, family);
    std::vector<std::string> rows;
    for (int m = 1; m <= 8; ++m) {
        // Row 1 the total, 2..8 the seven terms.
        const auto& linear = r.output.sigma_0.linear(m - 1);
        const auto& db = r.output.sigma_0.db(m - 1);
        // vv, hh, hv, vh: elements (1,1), (2,2), (2,1), (1,2) of S(scattered, incident).
        const std::array<std::pair<int, int>, 4> pol{{{1, 1}, {2, 2}, {2, 1}, {1, 2}}};
        bool exists = false;
        for (const auto& [p, q] : pol) exists = exists || linear(p, q) > 0.0f;
        std::string row = lead + "," + term_names[static_cast<std::size_t>(m - 1)];
        // A value below or at zero has no decibels (the fixed-format files print -999.99).
        for (const auto& [p, q] : pol) row += "," + (linear(p, q) > 0.0f ? number(db(p, q)) : std::string());
        for (const auto& [p, q] : pol) row += "," + number(linear(p, q));
        // A term that scatters nothing has no phase differences.
        for (int k = 1; k <= 3; ++k)
            row += "," + (exists ? number(r.solution.phase_diff_mats(m)(k)) : std::string());
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string layers_header(const std::vector<int>& varying, const Configuration& config) {
    std::string header = leading_header(varying, config);
    for (const char* layer : {"canopy", "crown", "trunk"}) {
        for (const char* direction : {"up", "down"}) {
            for (const char* pol : {"v", "h"}) {
                header += std::string(",") + layer + "_transmissivity_" + pol + "_" + direction;
            }
        }
    }
    for (const char* layer : {"crown", "trunk"}) {
        for (const char* direction : {"up", "down"}) {
            for (const char* pol : {"v", "h"}) {
                header += std::string(",") + layer + "_extinction_" + pol + "_" + direction + "_np_per_m";
            }
        }
    }
    header += ",biomass_t_ha";
    for (const char* part : biomass_part_names) header += std::string(",biomass_") + part + "_t_ha";
    header += ",biomass_default_dry_density";
    for (const PermittivityPart& p : stand_permittivities(config)) header += "," + p.name();
    return header;
}

std::string layers_row(const std::vector<int>& varying, const Records& r, int combination, int family) {
    std::string row = leading_fields(varying, r, combination, family);
    for (const FArray<TransmissivityMatrix, 2>* t :
         {&r.solution.canopy_ext, &r.crown.layer.ext, &r.trunk.layer.ext}) {
        for (int d = 1; d <= 2; ++d) row += "," + number((*t)(d)(1, 1)) + "," + number((*t)(d)(2, 2));
    }
    for (const FArray<ExtinctionMatrix, 2>* k : {&r.crown.layer.kappa, &r.trunk.layer.kappa}) {
        for (int d = 1; d <= 2; ++d) row += "," + number((*k)(d)(1, 1)) + "," + number((*k)(d)(2, 2));
    }
    const StandBiomass biomass = stand_biomass(r.config, r.registry);
    row += "," + number(static_cast<float>(biomass.total()));
    std::string defaults;
    for (std::size_t n = 0; n < biomass_parts; ++n) {
        row += "," + number(static_cast<float>(biomass.parts[n]));
        if (biomass.default_density[n])
            defaults += (defaults.empty() ? "" : ";") + std::string(biomass_part_names[n]);
    }
    row += "," + defaults;
    for (const PermittivityPart& p : stand_permittivities(r.config))
        row += "," + number(p.value(r.dielectric.c_dielectric));
    return row;
}

namespace {

// The digits of the numbers 1 to n, all together (the largest long long when beyond it).
long long digits_of_numbers_to(long long n) {
    constexpr long long most = std::numeric_limits<long long>::max();
    long long digits = 0;
    for (long long first = 1, width = 1; first <= n; ++width) {
        const long long last = first <= most / 10 ? std::min(n, first * 10 - 1) : n;
        long long these = 0;
        if (__builtin_mul_overflow(last - first + 1, width, &these) ||
            __builtin_add_overflow(digits, these, &digits))
            return most;
        if (last == n) break;
        first *= 10;
    }
    return digits;
}

// Whether term m (0 the total, 1..7 the terms) can scatter in this stand: the crown terms need a
// crown, the trunk terms trunks, the direct ground a rough surface.
bool term_may_scatter(int m, const Configuration& config) {
    if (m >= 1 && m <= 4) return has_crown(config);
    if (m == 5 || m == 6) return config.l_configure(configure::present(constituent::trunk));
    if (m == 7) return config.surface_mod != 0;
    return true;
}

// The mean bytes of the varying inputs' fields in a row, each with its comma, over the values the
// sweep gives them: a level of n values gives each of its values to one n-th of the combinations.
// A list too long to walk at once counts at the length of its current value.
double mean_varying_bytes(const std::vector<int>& varying, const Records& records) {
    constexpr int walked = 200000;
    const auto& l_configure = records.config.l_configure;
    double bytes = 0;
    for (const int j : varying) {
        const int count = records.sweep.i_count(j, 1);
        if (count > walked || count < 1) {
            bytes += 1.0 + static_cast<double>(swept_value_text(j, records.sweep.i_count(j, 2),
                                                                variable_value(j, records), l_configure,
                                                                records.registry)
                                                   .size());
            continue;
        }
        long long sum = 0;
        walk_variable(j, l_configure, records.registry, [&](int index, float v) {
            sum += 1 + static_cast<long long>(
                           swept_value_text(j, index, v, l_configure, records.registry).size());
            return index < count;
        });
        bytes += static_cast<double>(sum) / count;
    }
    return bytes;
}

// The rows of the stand's terms and layers of one combination after their leading fields, with
// a typical length of a computed result.
long long counted_result_bytes(const Configuration& config) {
    // A computed result prints in at most 14 characters and in about 9 on average (the shortest
    // text that reads back as the same float); a structural zero in 1 ("0"); no decibels or phases
    // for a term that cannot scatter.
    constexpr long long typical_result = 9;
    const auto field = [&](bool computed) { return 1 + (computed ? typical_result : 1); };
    long long term_rows = 0;  // of the eight term rows of a combination, after their leading fields
    for (int m = 0; m < 8; ++m) {
        const long long name = 1 + static_cast<long long>(std::char_traits<char>::length(term_names[m]));
        // Four decibels, four linear values, three phase differences; a single scattering term
        // of the crown or the trunks keeps its co- and cross-polarised fields apart (first order,
        // orientations counted with their mirror images), so its vh-vv and hv-vv phases are 0.
        const long long phases = m == 0 || m == 7 ? 3 * field(true) : field(true) + 2 * field(false);
        term_rows +=
            name + (term_may_scatter(m, config) ? 8 * field(true) + phases : 4 * field(false) + 7) + 2;
    }
    const auto present = [&](int k) { return config.l_configure(configure::present(k)); };
    const bool crown = has_crown(config);
    const bool trunks = present(constituent::trunk);
    long long layer_fields = 4 * field(crown || trunks) + 8 * field(crown) + 8 * field(trunks);
    long long biomass = 1 + typical_result, defaults = 1;
    for (std::size_t n = 0; n < biomass_parts; ++n) {
        const int k = biomass_part_constituents[n];
        biomass += field(present(k));
        if (present(k) && takes_default_dry_density(k, config))
            defaults += static_cast<long long>(std::char_traits<char>::length(biomass_part_names[n])) + 1;
    }
    const long long permittivities = 2 * static_cast<long long>(stand_permittivities(config).size());
    return term_rows + layer_fields + biomass + defaults + permittivities * field(true) + 2;
}

}  // namespace

long long csv_result_bytes(const std::vector<std::string>& results_rows, const std::string& layers_row,
                           std::size_t varying) {
    // The leading fields end at the comma after the last of them.
    const auto after_lead = [&](const std::string& row) {
        std::size_t at = 0;
        for (std::size_t comma = 0; comma < varying + 2 && at != std::string::npos; ++comma)
            at = row.find(',', comma == 0 ? 0 : at + 1);
        return static_cast<long long>(row.size()) -
               (at == std::string::npos ? static_cast<long long>(row.size()) : static_cast<long long>(at)) +
               2;
    };
    long long bytes = after_lead(layers_row);
    for (const std::string& row : results_rows) bytes += after_lead(row);
    return bytes;
}

long long estimate_csv_bytes(const Records& records, long long combinations, long long families,
                             std::optional<long long> result_bytes) {
    constexpr long long most = std::numeric_limits<long long>::max();
    const Configuration& config = records.config;
    const long long per_combination = result_bytes ? *result_bytes : counted_result_bytes(config);
    // The leading fields of the nine rows of a combination: its number and its family's, counted
    // digit for digit (families of equal length), a comma between them, and the varying inputs.
    const std::vector<int> varying = varying_variables(records.sweep);
    const double values = mean_varying_bytes(varying, records);
    families = std::clamp<long long>(families, 1, std::max<long long>(1, combinations));
    long long number_digits = 0, lead_bytes = 0, total = 0;
    if (__builtin_mul_overflow(combinations / families, digits_of_numbers_to(families), &number_digits) ||
        __builtin_add_overflow(number_digits, digits_of_numbers_to(combinations), &number_digits) ||
        __builtin_add_overflow(number_digits, combinations, &lead_bytes))
        return most;
    const double value_bytes = std::round(static_cast<double>(combinations) * values);
    if (value_bytes >= static_cast<double>(most / 16)) return most;
    const long long headers = static_cast<long long>(results_header(varying, config).size() +
                                                     layers_header(varying, config).size() + 4);
    if (__builtin_add_overflow(lead_bytes, static_cast<long long>(value_bytes), &lead_bytes) ||
        __builtin_mul_overflow(combinations, per_combination, &total) ||
        __builtin_add_overflow(total, 9 * lead_bytes, &total) ||
        __builtin_add_overflow(total, headers, &total)) {
        return most;
    }
    return total;
}

}  // namespace tarven
