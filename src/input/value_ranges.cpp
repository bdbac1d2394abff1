#include "input/value_ranges.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "common/console.hpp"
#include "common/decimal_text.hpp"
#include "dielectric/models.hpp"
#include "distributions/orientation.hpp"
#include "distributions/trunk_size.hpp"
#include "ground/surface_models.hpp"
#include "input/quantity.hpp"
#include "input/readers.hpp"
#include "input/registry_ops.hpp"
#include "input/swept_values.hpp"
#include "records/crown_constituents.hpp"
#include "records/variables.hpp"

namespace tarven {

namespace {

using swept::Allowed;
using swept::CheckedWhen;

// What a quantity may be. Only what no physics allows is refused.
const char* allowed_text(Allowed a) {
    switch (a) {
        case Allowed::positive: return "must be above 0";
        case Allowed::non_negative: return "must not be negative";
        case Allowed::fraction: return "must be from 0 to 1";
        case Allowed::look_angle: return "must be from 0 to 90 degrees, 90 excluded";
        case Allowed::temperature: return "must be above absolute zero, -273.15 degrees C";
        case Allowed::any: break;
    }
    return "";
}

bool admits(Allowed a, float v) {
    if (!std::isfinite(v)) return a == Allowed::any;
    switch (a) {
        case Allowed::positive: return v > 0.0f;
        case Allowed::non_negative: return v >= 0.0f;
        case Allowed::fraction: return v >= 0.0f && v <= 1.0f;
        case Allowed::look_angle: return v >= 0.0f && v < 90.0f;
        case Allowed::temperature: return v > -273.15f;
        case Allowed::any: break;
    }
    return true;
}

bool trunks_present(const Configuration& config) {
    return config.l_configure(configure::present(constituent::trunk));
}

bool crown_present(const Configuration& config) {
    for (int k = constituent::br1; k <= constituent::needle; ++k) {
        if (config.l_configure(configure::present(k))) return true;
    }
    return false;
}

bool checked(CheckedWhen when, const Configuration& config) {
    switch (when) {
        case CheckedWhen::always: return true;
        case CheckedWhen::soil: return config.l_surface_type(surface::soil);
        case CheckedWhen::water: return config.l_surface_type(surface::water);
        case CheckedWhen::snow: return config.l_surface_type(surface::snow);
        case CheckedWhen::rough_surface: return config.surface_mod != 0;
        case CheckedWhen::trunks: return trunks_present(config);
        case CheckedWhen::crown: return crown_present(config);
        case CheckedWhen::vegetation: return trunks_present(config) || crown_present(config);
    }
    return true;
}

// The rule of swept variable j in this deck: what it may be, and whether the run uses it at all.
Allowed rule(int j, const Configuration& config) {
    const SweptVariable& v = swept_variable(j);
    // Numbers per tree spread over the crown's height: a crown of no height cannot hold them.
    if (j == crown_height_variable && any_density_per_tree(config)) return Allowed::positive;
    return checked(v.checked_when, config) ? v.allowed : Allowed::any;
}

std::string columns(int first, int last) { return std::to_string(first) + "-" + std::to_string(last); }

std::string problem(const std::string& file, int line, const std::string& cols, const std::string& quantity,
                    float value, const std::string& what) {
    return file + ":" + std::to_string(line) + ":" + cols + ": " + quantity + ": " + list_directed(value) +
           ": " + what;
}

// Where value number `index` (1-based) of a group element was read.
std::string place_of(const ValueSource& s, bool tabled, int index, int count, const std::string& quantity,
                     float value, const std::string& what) {
    if (tabled) {
        return problem(value_table_file, s.table_line + index - 1,
                       columns(value_table_field.first, value_table_field.last), quantity, value, what);
    }
    // A range: its first value is the start field; any later one is reached on the way to stop.
    if (index == 1 || count == 1) {
        return problem(s.file, s.line, columns(s.start_first, s.start_last), quantity, value, what);
    }
    const std::string cols = columns(s.stop_first, s.stop_last);
    if (value == s.stop) return problem(s.file, s.line, cols, quantity, value, what);
    // A value the deck does not write: the decimal it means, with the range as written and the
    // value the repeated additions of the step gave where that differs.
    std::string meant = list_directed(value);
    if (const std::optional<long long> scaled = scaled_decimal(value, s.decimals)) {
        meant = scaled_text(*scaled, s.decimals);
    }
    std::string range = "value " + std::to_string(index) + " of the range " + s.start_text + " to " +
                        s.stop_text + " by " + s.step_text;
    if (meant != list_directed(value)) range += ", computed as " + list_directed(value);
    return s.file + ":" + std::to_string(s.line) + ":" + cols + ": " + quantity + ": " + meant + " (" +
           range + "): " + what;
}

// The values of a group element in sweep order, as walk_values forms them, up to a million
// values; a longer range is monotonic, so its first and last values bound it.
template <class G, class F>
void for_values(const G& g, int e, F&& f) {
    const int count = g.count(e);
    constexpr int walked = 1000000;
    if (g.tabled(e) || count <= walked) {
        walk_values(g, e, f);
        return;
    }
    if (!f(1, g.start(e))) return;
    f(count, static_cast<float>(static_cast<double>(g.start(e)) +
                                static_cast<double>(count - 1) * static_cast<double>(g.delta(e))));
}

// The first value of variable j that its rule refuses, as a problem line.
std::optional<std::string> refused_value(int j, Allowed allowed, const Registry& reg) {
    std::optional<std::string> found;
    with_variable(reg, j, [&](const auto& g, int e) {
        const ValueSource& s = g.source(e);
        if (s.line == 0) return;  // not read
        for_values(g, e, [&](int index, float v) {
            if (admits(allowed, v)) return true;
            found =
                place_of(s, g.tabled(e), index, g.count(e), swept_variable(j).name, v, allowed_text(allowed));
            return false;
        });
    });
    return found;
}

// Whether variable j takes the value x.
bool takes(int j, const Registry& reg, float x) {
    bool found = false;
    with_variable(reg, j, [&](const auto& g, int e) {
        if (g.source(e).line == 0) return;
        for_values(g, e, [&](int, float v) {
            found = v == x;
            return !found;
        });
    });
    return found;
}

// The media whose permittivity the dry-density form of the vegetation model gives: a moisture
// of 1 with a dry density of 0 is 0 / 0 in the volumetric moisture.
struct MoistureDensity {
    int k;         // constituent number
    int moisture;  // its variables
    int density;
};
constexpr MoistureDensity dry_density_media[] = {
    {constituent::trunk, 9, 11}, {constituent::leaf, 15, 16}, {constituent::needle, 20, 21},
    {constituent::br1, 25, 26},  {constituent::br2, 33, 34},  {constituent::br3, 38, 39},
    {constituent::br4, 43, 44},  {constituent::br5, 48, 49},  {constituent::br6, 53, 54},
};

void check_dry_density_model(const Configuration& config, const Registry& reg,
                             std::vector<std::string>& errors) {
    for (const MoistureDensity& m : dry_density_media) {
        if (!config.l_configure(configure::present(m.k)) ||
            !config.l_configure(configure::dry_density_model(m.k)) ||
            config.l_configure(configure::permittivity_table(m.k))) {
            continue;
        }
        if (!takes(m.moisture, reg, 1.0f) || !takes(m.density, reg, 0.0f)) continue;
        with_variable(reg, m.moisture, [&](const auto& g, int e) {
            const ValueSource& s = g.source(e);
            errors.push_back(problem(s.file, s.line, columns(s.start_first, s.stop_last),
                                     swept_variable(m.moisture).name, 1.0f,
                                     "a moisture of 1 with a dry density of 0 has no volumetric moisture"));
        });
    }
}

// Rows of a permittivity table in use that no passive medium has: a real part below 1, or (for
// every table but the snow table, whose rows the sign rule conjugates) a negative loss.
void check_permittivity_table(int m, const Registry& reg, std::vector<std::string>& errors) {
    const PermittivityMedium& medium = permittivity_medium(m);
    const int rows = reg.i_eps_num(medium.element);
    for (int i = 1; i <= rows; ++i) {
        const cfloat eps = reg.c_eps_vect(i, medium.column);  // eps' - j eps''
        const int line = eps_table_line(i);
        if (!(eps.real() >= 1.0f)) {
            errors.push_back(problem(medium.table_file, line, columns(20, 26), "permittivity", eps.real(),
                                     "the real part of a passive medium's permittivity is at least 1"));
        }
        if (m != snow_medium && !(-eps.imag() >= 0.0f)) {
            errors.push_back(problem(medium.table_file, line, columns(32, 38), "loss", -eps.imag(),
                                     "a passive medium has no gain: the loss must not be negative"));
        }
    }
}

// The polynomial soil model is fitted from 1.4 to 18 GHz and takes its edge coefficients outside;
// the mixing model is fitted from 0.3 to 1.3 GHz and its formulas run on outside.
void warn_soil_model_range(const Configuration& config, const Registry& reg,
                           std::vector<std::string>& warnings) {
    if (!config.l_surface_type(surface::soil) ||
        config.l_configure(configure::permittivity_table(constituent::ground)))
        return;
    const bool mixing = config.l_configure(configure::soil_mixing_model);
    const float low = mixing ? soil_mixing_lowest_frequency : 1.4f;
    const float high = mixing ? soil_mixing_highest_frequency : 18.0f;
    const char* why = mixing ? "the 0.3-1.3 GHz soil mixing model is fitted from 0.3 to 1.3 GHz and is "
                               "extrapolated outside"
                             : "the soil permittivity model is fitted from 1.4 to 18 GHz and uses its "
                               "edge coefficients outside";
    const int frequency = 2;
    with_variable(reg, frequency, [&](const auto& g, int e) {
        for_values(g, e, [&](int index, float f) {
            if (!(f > 0.0f) || (f >= low && f <= high)) return true;  // refused, or inside
            warnings.push_back(place_of(g.source(e), g.tabled(e), index, g.count(e), "frequency", f, why));
            return false;
        });
    });
}

// The bulk density of the soil mixing model, the dry mass of a unit volume of soil with its
// pores: above 0 and below the density of the solid particles. Without its file the default
// holds, which a soil surface's run is told of.
void check_soil_bulk_density(const Configuration& config, std::vector<std::string>& errors,
                             std::vector<std::string>& warnings) {
    if (!config.l_configure(configure::soil_mixing_model)) return;
    const SoilBulkDensity& density = config.soil_bulk_density;
    if (density.line == 0) {
        if (config.l_surface_type(surface::soil)) {
            warnings.push_back(std::string(soil_bulk_density_file) +
                               ": not in the deck: the soil mixing model takes the default bulk density " +
                               list_directed(SoilBulkDensity::default_value) + " g/cm3");
        }
        return;
    }
    if (density.value > 0.0f && density.value < soil_solid_density) return;
    errors.push_back(problem(soil_bulk_density_file, density.line, columns(density.first, density.last),
                             "soil bulk density", density.value,
                             "must be above 0 and below " + list_directed(soil_solid_density) +
                                 " g/cm3, the specific density of the soil's solid particles"));
}

// The soil mixing model's effective conductivity falls with sand and rises with clay; for the
// sandiest soil of the sweep (its most sand with its least clay) it must not be negative.
void check_soil_mixing_texture(const Configuration& config, const Registry& reg,
                               std::vector<std::string>& errors) {
    if (!config.l_configure(configure::soil_mixing_model) || !config.l_surface_type(surface::soil)) return;
    const float rho_b = config.soil_bulk_density.value;
    if (!(rho_b > 0.0f && rho_b < soil_solid_density)) return;  // refused already
    constexpr int sand = 6, clay = 7;
    struct Extreme {
        float value = 0.0f;
        int index = 0, count = 0;
    };
    auto extreme = [&](int j, bool largest) {
        Extreme e;
        with_variable(reg, j, [&](const auto& g, int element) {
            e.count = g.count(element);
            for_values(g, element, [&](int index, float v) {
                if (e.index == 0 || (largest ? v > e.value : v < e.value)) e = {v, index, e.count};
                return true;
            });
        });
        return e;
    };
    const Extreme most_sand = extreme(sand, true), least_clay = extreme(clay, false);
    if (most_sand.index == 0 || least_clay.index == 0) return;
    const float sigma = soil_mixing_conductivity(most_sand.value, least_clay.value, rho_b);
    if (sigma >= 0.0f) return;
    with_variable(reg, sand, [&](const auto& g, int element) {
        errors.push_back(place_of(
            g.source(element), g.tabled(element), most_sand.index, most_sand.count, swept_variable(sand).name,
            most_sand.value,
            "with clay " + list_directed(least_clay.value) + " and the bulk density " + list_directed(rho_b) +
                " g/cm3 the soil mixing model's effective conductivity is negative (" + list_directed(sigma) +
                " S/m): it has no permittivity for so sandy a soil"));
    });
}

// Where the models are meant to work, by kind of quantity. The bounds are generous, several times
// beyond anything a real forest has, so that a value outside is more likely a slip (a unit, a
// misplaced point) than a stand; it warns and the run goes on. The README lists them.
struct PlausibleRange {
    float low, high;
    std::array<int, 9> variables;  // 0: no more
};

constexpr PlausibleRange plausible_ranges[] = {
    {0.1f, 100.0f, {2}},                                  // frequency, GHz
    {0.0f, 0.9f, {3}},                                    // soil moisture, cm3/cm3
    {0.0f, 0.9f, {9, 15, 20, 25, 33, 38, 43, 48, 53}},    // vegetation moistures, g/g
    {0.05f, 2.0f, {11, 16, 21, 26, 34, 39, 44, 49, 54}},  // dry densities, g/cm3
    {0.0f, 20.0f, {10}},                                  // tree density, trees/m2
    {1.0f, 1000.0f, {13}},                                // trunk diameter, cm
    {0.1f, 150.0f, {14}},                                 // trunk height, m
    {0.0f, 100.0f, {12}},                                 // crown height, m
    {0.0f, 1.0e5f, {17}},                                 // leaf number density, per m3
    {0.1f, 100.0f, {18}},                                 // leaf diameter, cm
    {0.001f, 1.0f, {19}},                                 // leaf thickness, cm
    {0.0f, 1.0e6f, {22}},                                 // needle number density, per m3
    {0.01f, 1.0f, {23}},                                  // needle diameter, cm
    {0.1f, 100.0f, {24}},                                 // needle length, cm
    {0.0f, 1.0e4f, {27, 35, 40, 45, 50, 55}},             // branch number densities, per m3
    {0.05f, 100.0f, {28, 36, 41, 46, 51, 56}},            // branch diameters, cm
    {0.01f, 30.0f, {29, 37, 42, 47, 52, 57}},             // branch lengths, m
    {0.0f, 20.0f, {4}},                                   // rms height, cm
    {0.1f, 200.0f, {5}},                                  // correlation length, cm
    {0.0f, 100.0f, {6, 7}},                               // sand and clay, percent
    {0.0f, 100.0f, {8}},                                  // salinity, ppt
    {-50.0f, 60.0f, {30, 31}},                            // soil and vegetation temperatures, C
    {-5.0f, 60.0f, {32}},                                 // water temperature, C
    {0.0f, 20.0f, {60}},                                  // snow thickness, m
};

// The number densities given per tree: a tree holds some hundreds of thousands of leaves, tens of
// millions of needles, thousands of twigs.
constexpr PlausibleRange plausible_ranges_per_tree[] = {
    {0.0f, 1.0e7f, {17}},                      // leaves per tree
    {0.0f, 1.0e9f, {22}},                      // needles per tree
    {0.0f, 1.0e6f, {27, 35, 40, 45, 50, 55}},  // branches per tree
};

bool within(const PlausibleRange& range, float v) { return v >= range.low && v <= range.high; }

const PlausibleRange* plausible_range(int j, const Configuration& config) {
    if (density_per_tree_variable(j, config)) {
        for (const PlausibleRange& r : plausible_ranges_per_tree) {
            for (const int v : r.variables) {
                if (v == j) return &r;
            }
        }
    }
    for (const PlausibleRange& r : plausible_ranges) {
        for (const int v : r.variables) {
            if (v == j) return &r;
        }
    }
    return nullptr;
}

// A bound as written in the README: the shortest fixed-point decimal ("0.05", "1000000").
std::string bound_text(float v) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

// Whether the run uses variable j in this deck: as its rule says, except for the soil model's
// texture and temperature (they have no rule: any value computes) and a dry density, which only
// the dry-density form of the vegetation model reads.
bool used_in_run(int j, const Configuration& config) {
    if (j == 6 || j == 7 || j == 30) return config.l_surface_type(surface::soil);
    for (const MoistureDensity& m : dry_density_media) {
        if (m.density == j) {
            return config.l_configure(configure::present(m.k)) &&
                   config.l_configure(configure::dry_density_model(m.k));
        }
    }
    return rule(j, config) != Allowed::any;
}

// The first value of variable j that physics allows but that lies outside where the models are
// meant to work, as a warning line.
std::optional<std::string> implausible_value(int j, const PlausibleRange& range, Allowed allowed,
                                             const Registry& reg) {
    std::optional<std::string> found;
    const SweptVariable& variable = swept_variable(j);
    with_variable(reg, j, [&](const auto& g, int e) {
        const ValueSource& s = g.source(e);
        if (s.line == 0) return;  // not read
        for_values(g, e, [&](int index, float v) {
            if (!admits(allowed, v) || within(range, v)) return true;
            found = place_of(s, g.tabled(e), index, g.count(e), variable.name, v,
                             "far outside where the models are meant to work, " + bound_text(range.low) +
                                 " to " + bound_text(range.high) + " " + variable.unit);
            return false;
        });
    });
    return found;
}

void warn_implausible_values(const Configuration& config, const Registry& reg,
                             std::vector<std::string>& warnings) {
    for (int j = 1; j <= variable_count; ++j) {
        const PlausibleRange* range = plausible_range(j, config);
        if (range == nullptr || replaced_by_permittivity_table(j, config.l_configure) ||
            !used_in_run(j, config)) {
            continue;
        }
        if (std::optional<std::string> line = implausible_value(j, *range, rule(j, config), reg)) {
            warnings.push_back(*line);
        }
    }
}

// A code field: columns 18-19 of its line.
std::string code_problem(const std::string& file, int line, const std::string& quantity, int code,
                         const std::string& what) {
    return file + ":" + std::to_string(line) + ":" + columns(18, 19) + ": " + quantity + ": " +
           std::to_string(code) + ": " + what;
}

// "must be 1 to 14, 17 or 18": the valid codes of a family, in runs, as far as a two-digit field
// reaches.
std::string valid_orientation_codes(OrientationFamily family) {
    std::vector<std::string> items;
    for (int code = -9; code <= 99; ++code) {
        if (!orientation_code_valid(family, code)) continue;
        int last = code;
        while (last < 99 && orientation_code_valid(family, last + 1)) ++last;
        if (last >= code + 2) {
            items.push_back(std::to_string(code) + " to " + std::to_string(last));
        } else {
            for (int c = code; c <= last; ++c) items.push_back(std::to_string(c));
        }
        code = last;
    }
    std::string text = "must be";
    for (std::size_t n = 0; n < items.size(); ++n) {
        text += n == 0 ? " " : n + 1 == items.size() ? " or " : ", ";
        text += items[n];
    }
    return text;
}

struct OrientationField {
    int line;
    OrientationFamily family;
    std::string quantity;
};

OrientationField orientation_field(const CrownConstituent& c) {
    const int line = c.orientation_line;
    if (c.k == constituent::leaf) return {line, OrientationFamily::leaf, "leaf orientation code"};
    if (c.k == constituent::needle) return {line, OrientationFamily::needle, "needle orientation code"};
    return {line, OrientationFamily::branch, "br" + std::to_string(branch_class_of(c)) + " orientation code"};
}

// What a stage of the run would stop on, in the order of the stages: permittivities, ground,
// trunk layer, crown layer, output. A code is evaluated in the first combination, and only where
// the run uses it: not for an absent part of the stand. Of the soil temperatures only one taken
// after the first combination is met later, after the codes.
std::vector<StageStop> stage_stops(const Configuration& config, const Registry& reg) {
    std::vector<StageStop> first, later;
    // The soil model has no frozen soil (error 40); it gives the permittivity of a soil surface
    // unless the ground table does, and sees every soil temperature.
    constexpr int soil_temperature = 30;
    if (config.l_surface_type(surface::soil) &&
        !replaced_by_permittivity_table(soil_temperature, config.l_configure)) {
        with_variable(reg, soil_temperature, [&](const auto& g, int e) {
            const ValueSource& s = g.source(e);
            if (s.line == 0) return;
            for_values(g, e, [&](int index, float t) {
                if (t > 0.0f) return true;
                (index == 1 ? first : later)
                    .push_back(
                        {place_of(
                             s, g.tabled(e), index, g.count(e), swept_variable(soil_temperature).name, t,
                             "must be above 0 degrees C: the soil permittivity model has no frozen soil"),
                         error_stop(40)});
                return false;
            });
        });
    }
    // Over ice the ground has no backscatter model (error 50); that stop comes before the output
    // would find an unknown model code.
    const bool ice = config.l_surface_type(surface::ice);
    if (ice && config.surface_mod != 0) {
        first.push_back({code_problem("ground.input", code_line::surface_model, "surface model code",
                                      config.surface_mod, "must be 0 (specular) over ice"),
                         error_stop(50)});
    }
    // The trunk layer reads its codes only with trunks: the size code of size-averaged trunks,
    // then the orientation density.
    const std::string trunk_file = "trunk_and_gross_canopy.input";
    if (trunks_present(config)) {
        if (trunks_size_averaged(config) &&
            !trunk_size_code_valid(config.i_pdf_size(row(Constituent::trunk).distribution))) {
            first.push_back({code_problem(trunk_file, code_line::trunk_size, "trunk size code",
                                          config.i_pdf_size(row(Constituent::trunk).distribution),
                                          "must be 0 (default values) or 1 (histogram data)"),
                             error_stop(trunk_size_code_error)});
        }
        if (!orientation_code_valid(OrientationFamily::trunk,
                                    config.i_pdf(row(Constituent::trunk).distribution))) {
            first.push_back({code_problem(trunk_file, code_line::trunk_orientation, "trunk orientation code",
                                          config.i_pdf(row(Constituent::trunk).distribution),
                                          valid_orientation_codes(OrientationFamily::trunk)),
                             invalid_orientation_code_stop(OrientationFamily::trunk)});
        }
    }
    // The crown layer: each constituent present, in the order it updates them.
    for (const CrownConstituent& c : crown_constituents) {
        if (!config.l_configure(configure::present(c.k))) continue;
        const OrientationField field = orientation_field(c);
        const int code = config.i_pdf(c.pdf_position);
        if (orientation_code_valid(field.family, code)) continue;
        first.push_back(
            {code_problem(c.file, field.line, field.quantity, code, valid_orientation_codes(field.family)),
             invalid_orientation_code_stop(field.family)});
    }
    // The output names the surface model of every combination.
    if (!ice && !surface_model_known(config.surface_mod)) {
        first.push_back(
            {code_problem("ground.input", code_line::surface_model, "surface model code", config.surface_mod,
                          "must be 0 (specular), 1 (geometrical optics), 2 (physical optics), 3 (small "
                          "perturbation) or 4 (empirical)"),
             console_line_stop(std::string(invalid_surface_model_line))});
    }
    first.insert(first.end(), later.begin(), later.end());
    return first;
}

}  // namespace

bool far_outside_model_range(int j, float v, const Configuration& config) {
    const PlausibleRange* range = plausible_range(j, config);
    return range != nullptr && !within(*range, v);
}

DeckValueProblems deck_value_problems(const Configuration& config, const Registry& reg) {
    DeckValueProblems p;
    for (int j = 1; j <= variable_count; ++j) {
        if (swept_variable(j).group == VariableGroup::none ||
            replaced_by_permittivity_table(j, config.l_configure)) {
            continue;
        }
        const Allowed allowed = rule(j, config);
        if (allowed == Allowed::any) continue;
        if (std::optional<std::string> line = refused_value(j, allowed, reg)) p.errors.push_back(*line);
    }
    check_dry_density_model(config, reg, p.errors);
    if (config.l_surface_type(surface::snow) && config.l_surface_type(surface::ice)) {
        p.errors.push_back(
            "ground.input:14:48: snow layer: 1: a snow layer needs soil or standing water beneath "
            "it, not ice");
    }
    for (int m = 1; m <= ground_medium; ++m) {
        if (config.l_configure(configure::permittivity_table(m))) check_permittivity_table(m, reg, p.errors);
    }
    if (config.l_surface_type(surface::snow)) check_permittivity_table(snow_medium, reg, p.errors);
    check_soil_bulk_density(config, p.errors, p.warnings);
    check_soil_mixing_texture(config, reg, p.errors);
    warn_soil_model_range(config, reg, p.warnings);
    warn_implausible_values(config, reg, p.warnings);
    p.stops = stage_stops(config, reg);
    return p;
}

}  // namespace tarven
