#include "input/value_ranges.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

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

}  // namespace

bool stand_uses(CheckedWhen when, const Configuration& config) {
    switch (when) {
        case CheckedWhen::always: return true;
        case CheckedWhen::soil: return config.l_surface_type(surface::soil);
        case CheckedWhen::water: return config.l_surface_type(surface::water);
        case CheckedWhen::snow: return config.l_surface_type(surface::snow);
        case CheckedWhen::rough_surface: return config.surface_mod != 0;
        case CheckedWhen::trunks: return trunks_present(config);
        case CheckedWhen::crown: return has_crown(config);
        case CheckedWhen::vegetation: return trunks_present(config) || has_crown(config);
    }
    return true;
}

namespace {

// The rule of swept variable j in this deck: what it may be, and whether the run uses it at all.
Allowed rule(int j, const Configuration& config) {
    const SweptVariable& v = swept_variable(j);
    // Numbers per tree spread over the crown's height: a crown of no height cannot hold them.
    if (j == crown_height_variable && any_density_per_tree(config)) return Allowed::positive;
    return stand_uses(v.checked_when, config) ? v.allowed : Allowed::any;
}

std::string columns(int first, int last) { return std::to_string(first) + "-" + std::to_string(last); }

std::string problem(const std::string& file, int line, const std::string& cols, const std::string& quantity,
                    float value, const std::string& what) {
    return file + ":" + std::to_string(line) + ":" + cols + ": " + quantity + ": " + list_directed(value) +
           ": " + what;
}

// Whether value number `index` (1-based) of a group element is written in the deck: a table entry,
// or a range's start or stop; any other value of a range is reached on the way to its stop.
bool written_in_deck(const ValueSource& s, bool tabled, int index, int count, float value) {
    return tabled || index == 1 || count == 1 || value == s.stop;
}

// Where value number `index` of a group element was read, as "file:line:columns": its line of the
// value table, or the start field of a range for its first value and the stop field for a later one.
std::string value_place(const ValueSource& s, bool tabled, int index, int count) {
    if (tabled) {
        return std::string(value_table_file) + ":" + std::to_string(s.table_line + index - 1) + ":" +
               columns(value_table_field.first, value_table_field.last);
    }
    const bool start = index == 1 || count == 1;
    return s.file + ":" + std::to_string(s.line) + ":" +
           (start ? columns(s.start_first, s.start_last) : columns(s.stop_first, s.stop_last));
}

// The value as the deck means it: as written, or for a value the deck does not write the decimal
// the range means by it.
std::string meant_value(const ValueSource& s, bool tabled, int index, int count, float value) {
    if (!written_in_deck(s, tabled, index, count, value)) {
        if (const std::optional<long long> scaled = scaled_decimal(value, s.decimals)) {
            return scaled_text(*scaled, s.decimals);
        }
    }
    return list_directed(value);
}

// The value as a problem line names it: a value the deck does not write with the range as written
// and the value the repeated additions of the step gave where that differs.
std::string named_value(const ValueSource& s, bool tabled, int index, int count, float value) {
    const std::string meant = meant_value(s, tabled, index, count, value);
    if (written_in_deck(s, tabled, index, count, value)) return meant;
    std::string range = "value " + std::to_string(index) + " of the range " + s.start_text + " to " +
                        s.stop_text + " by " + s.step_text;
    if (meant != list_directed(value)) range += ", computed as " + list_directed(value);
    return meant + " (" + range + ")";
}

// A problem line about value number `index` of a group element, at the field it was read from.
std::string place_of(const ValueSource& s, bool tabled, int index, int count, const std::string& quantity,
                     float value, const std::string& what) {
    return value_place(s, tabled, index, count) + ": " + quantity + ": " +
           named_value(s, tabled, index, count, value) + ": " + what;
}

// The most values of a quantity that are walked one by one.
constexpr int walked_values = 1000000;

// The values of a group element in sweep order, as walk_values forms them, up to a million
// values; a longer range is monotonic, so its first and last values bound it.
template <class G, class F>
void for_values(const G& g, int e, F&& f) {
    const int count = g.count(e);
    if (g.tabled(e) || count <= walked_values) {
        walk_values(g, e, f);
        return;
    }
    if (!f(1, g.start(e))) return;
    f(count, static_cast<float>(static_cast<double>(g.start(e)) +
                                static_cast<double>(count - 1) * static_cast<double>(g.delta(e))));
}

using LoopLevels = FArray2<int, variable_count, 2>;

// Whether the sweep steps variable j through its values: it has more than one, on a loop level
// from 1 to 61. Otherwise the run keeps its first value (and the deck findings say so).
bool stepped(int j, const Registry& reg, const LoopLevels& i_nest) {
    const int level = i_nest(j, 2);
    const int count = with_variable(reg, j, [](const auto& g, int e) { return g.count(e); });
    return level >= 1 && level <= variable_count && count > 1;
}

// The values of a quantity that a warning is about: how many, and the first and the last of them
// in sweep order.
struct FlaggedValues {
    int count = 0;
    int first_index = 0, last_index = 0;
    float first = 0.0f, last = 0.0f;

    // Values first_index to last_index, `n` of them.
    void add(int from, float from_value, int to, float to_value, int n) {
        if (count == 0) {
            first_index = from;
            first = from_value;
        }
        last_index = to;
        last = to_value;
        count += n;
    }
};

// The values where admits() changes, whatever the rule.
constexpr float admitted_edges[] = {-273.15f, 0.0f, 1.0f, 90.0f};

// The values of group element e, in sweep order as walk_values forms them, for which `flagged`
// holds. `edges` are the values where `flagged` may change: a range too long to walk is
// monotonic, so it is cut by bisection where its values meet an edge, and each piece is tested at
// its first value.
// `first_only`: the sweep keeps the quantity at its first value, the only one a run uses.
template <class G, class P>
FlaggedValues values_where(const G& g, int e, P&& flagged, std::vector<float> edges,
                           bool first_only = false) {
    FlaggedValues found;
    const int count = g.count(e);
    if (first_only || g.tabled(e) || count <= walked_values) {
        walk_values(g, e, [&](int index, float v) {
            if (flagged(v)) found.add(index, v, index, v, 1);
            return !first_only;
        });
        return found;
    }
    const double start = g.start(e), delta = g.delta(e);
    const auto value = [&](long long i) {
        return static_cast<float>(start + static_cast<double>(i - 1) * delta);
    };
    // sign * value(i) rises with i.
    const float sign = delta < 0.0 ? -1.0f : 1.0f;
    const auto first_beyond = [&](float x, bool at_edge_too) {
        long long low = 1, high = static_cast<long long>(count) + 1;
        while (low < high) {
            const long long mid = low + (high - low) / 2;
            const float k = sign * value(mid);
            if (at_edge_too ? k >= x : k > x) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        return low;
    };
    // The largest finite values are edges too: a value beyond them is infinite, which no rule admits.
    edges.push_back(std::numeric_limits<float>::max());
    edges.push_back(-std::numeric_limits<float>::max());
    std::vector<long long> cuts = {1, static_cast<long long>(count) + 1};
    for (const float edge : edges) {
        cuts.push_back(first_beyond(sign * edge, true));
        cuts.push_back(first_beyond(sign * edge, false));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t n = 0; n + 1 < cuts.size(); ++n) {
        const long long from = cuts[n], to = cuts[n + 1] - 1;
        if (!flagged(value(from))) continue;
        found.add(static_cast<int>(from), value(from), static_cast<int>(to), value(to),
                  static_cast<int>(to - from + 1));
    }
    return found;
}

std::vector<float> with_admitted_edges(std::initializer_list<float> edges) {
    std::vector<float> all(edges);
    all.insert(all.end(), std::begin(admitted_edges), std::end(admitted_edges));
    return all;
}

// A warning about the flagged values of group element e, at the first of them. Where several are
// flagged it adds how many of all its values "lie <relation>", and the first and the last.
template <class G>
std::string sweep_warning(const G& g, int e, const std::string& quantity, const FlaggedValues& flagged,
                          const std::string& what, const std::string& relation) {
    const ValueSource& s = g.source(e);
    const bool tabled = g.tabled(e);
    const int count = g.count(e);
    std::string text = what;
    if (flagged.count > 1) {
        text += "; " + std::to_string(flagged.count) + " of " + std::to_string(count) + " values lie " +
                relation + ", the first " +
                meant_value(s, tabled, flagged.first_index, count, flagged.first) + " and the last " +
                meant_value(s, tabled, flagged.last_index, count, flagged.last);
    }
    return place_of(s, tabled, flagged.first_index, count, quantity, flagged.first, text);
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
void warn_soil_model_range(const Configuration& config, const Registry& reg, const LoopLevels& i_nest,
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
        // A frequency not above 0 is refused.
        const FlaggedValues outside = values_where(
            g, e, [&](float f) { return f > 0.0f && !(f >= low && f <= high); }, {0.0f, low, high},
            !stepped(frequency, reg, i_nest));
        if (outside.count > 0) warnings.push_back(sweep_warning(g, e, "frequency", outside, why, "outside"));
    });
}

// The bulk density of the soil mixing model, the dry mass of a unit volume of soil with its
// pores: above 0 and below the density of the solid particles.
bool possible_bulk_density(float rho_b) { return rho_b > 0.0f && rho_b < soil_solid_density; }

// Without its file the default bulk density holds, which a soil surface's run is told of.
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
    if (possible_bulk_density(density.value)) return;
    errors.push_back(problem(soil_bulk_density_file, density.line, columns(density.first, density.last),
                             "soil bulk density", density.value,
                             "must be above 0 and below " + list_directed(soil_solid_density) +
                                 " g/cm3, the specific density of the soil's solid particles"));
}

// The ground permittivity form code that the configuration's switches stand for.
int ground_form_code(const Configuration& config) {
    if (config.l_configure(configure::soil_mixing_model)) return 3;
    if (config.l_configure(configure::permittivity_table(constituent::ground))) return 2;
    return config.l_configure(configure::dry_density_model(constituent::ground)) ? 1 : 0;
}

// Only ground form code 3 reads soil_bulk_density.input: a deck with another code that holds it
// may have meant the soil mixing model.
void warn_unread_bulk_density(const Configuration& config, std::vector<std::string>& warnings) {
    if (!config.soil_bulk_density.unread_file) return;
    warnings.push_back(std::string(soil_bulk_density_file) +
                       ": not read: the ground permittivity form code (" +
                       field_place(configuration_file, ground_form_field.line, ground_form_field.column,
                                   ground_form_field.column) +
                       ") is " + std::to_string(ground_form_code(config)) +
                       "; only code 3, the soil mixing model for 0.3 to 1.3 GHz, reads the bulk density");
}

// Water fills at most the pores of the soil: a volumetric moisture above the porosity
// 1 - rho_b / rho_s that the soil mixing model's bulk density leaves is no soil.
void warn_moisture_above_porosity(const Configuration& config, const Registry& reg, const LoopLevels& i_nest,
                                  std::vector<std::string>& warnings) {
    if (!config.l_configure(configure::soil_mixing_model) || !config.l_surface_type(surface::soil)) return;
    const float rho_b = config.soil_bulk_density.value;
    if (!possible_bulk_density(rho_b)) return;  // refused already
    const float porosity = 1.0f - rho_b / soil_solid_density;
    constexpr int soil_moisture = 3;
    const Allowed allowed = rule(soil_moisture, config);
    with_variable(reg, soil_moisture, [&](const auto& g, int e) {
        if (g.source(e).line == 0) return;  // not read
        const FlaggedValues above = values_where(
            g, e, [&](float mv) { return admits(allowed, mv) && mv > porosity; },
            with_admitted_edges({porosity}), !stepped(soil_moisture, reg, i_nest));
        if (above.count == 0) return;
        warnings.push_back(sweep_warning(
            g, e, swept_variable(soil_moisture).name, above,
            "above the porosity " + list_directed(porosity) + " of a soil of bulk density " +
                list_directed(rho_b) + " g/cm3 (1 - " + list_directed(rho_b) + " / " +
                list_directed(soil_solid_density) + "): a soil holds no more water than its pore volume",
            "above it"));
    });
}

struct IndexedValue {
    int index = 0;
    float value = 0.0f;
};

// The values of variable j in sweep order (of a range too long to walk, its ends: for_values).
std::vector<IndexedValue> values_of(int j, const Registry& reg) {
    std::vector<IndexedValue> values;
    with_variable(reg, j, [&](const auto& g, int e) {
        for_values(g, e, [&](int index, float v) {
            values.push_back({index, v});
            return true;
        });
    });
    return values;
}

constexpr int sand_variable = 6, clay_variable = 7;

// A soil texture: sand and clay (percent) with their value numbers.
struct Texture {
    IndexedValue sand, clay;
};

// Of the textures of the deck, the one with the largest score(sand, clay), which must be affine in
// each: sand and clay stepped together on one loop level pair their values, as the run does;
// otherwise every sand meets every clay, and each is chosen on its own. None when no texture is
// read.
template <class Score>
std::optional<Texture> extreme_texture(const Registry& reg, const LoopLevels& i_nest, Score&& score) {
    const std::vector<IndexedValue> sands = values_of(sand_variable, reg);
    const std::vector<IndexedValue> clays = values_of(clay_variable, reg);
    if (sands.empty() || clays.empty()) return std::nullopt;
    const auto better = [&](const Texture& t, const Texture& than) {
        return score(t.sand.value, t.clay.value) > score(than.sand.value, than.clay.value);
    };
    Texture best{sands.front(), clays.front()};
    if (stepped(sand_variable, reg, i_nest) && stepped(clay_variable, reg, i_nest) &&
        i_nest(sand_variable, 2) == i_nest(clay_variable, 2)) {
        for (std::size_t n = 1; n < std::min(sands.size(), clays.size()); ++n) {
            if (better({sands[n], clays[n]}, best)) best = {sands[n], clays[n]};
        }
        return best;
    }
    const Texture first = best;
    for (const IndexedValue& sand : sands) {
        if (better({sand, first.clay}, {best.sand, first.clay})) best.sand = sand;
    }
    for (const IndexedValue& clay : clays) {
        if (better({first.sand, clay}, {first.sand, best.clay})) best.clay = clay;
    }
    return best;
}

// Value `v` of variable j as a problem line begins: its field, the quantity, the value.
std::string quantity_place(int j, const Registry& reg, const IndexedValue& v) {
    return with_variable(reg, j, [&](const auto& g, int e) {
        return value_place(g.source(e), g.tabled(e), v.index, g.count(e)) + ": " + swept_variable(j).name +
               ": " + named_value(g.source(e), g.tabled(e), v.index, g.count(e), v.value);
    });
}

// Value `v` of variable j as the deck means it.
std::string value_text(int j, const Registry& reg, const IndexedValue& v) {
    return with_variable(reg, j, [&](const auto& g, int e) {
        return meant_value(g.source(e), g.tabled(e), v.index, g.count(e), v.value);
    });
}

// Sand + clay of a texture as the decimal the deck means, and whether it exceeds 100 percent.
struct TextureSum {
    std::string text;
    bool above_100 = false;
};

TextureSum texture_sum(const Texture& t, const Registry& reg) {
    const int decimals =
        std::max(reg.soil.source(soil_element::sand).decimals, reg.soil.source(soil_element::clay).decimals);
    const std::optional<long long> sand = scaled_decimal(t.sand.value, decimals);
    const std::optional<long long> clay = scaled_decimal(t.clay.value, decimals);
    const std::optional<long long> whole = scaled_decimal(100.0f, decimals);
    if (sand && clay && whole) return {scaled_text(*sand + *clay, decimals), *sand + *clay > *whole};
    const float sum = t.sand.value + t.clay.value;  // beyond the decimals of a long long
    return {list_directed(sum), sum > 100.0f};
}

// Sand and clay are parts by weight of the soil's mineral fraction: together at most 100 percent,
// for either soil model; the permittivity of a soil with more has no meaning.
void check_texture_sum(const Configuration& config, const Registry& reg, const LoopLevels& i_nest,
                       std::vector<std::string>& errors) {
    if (!config.l_surface_type(surface::soil) ||
        replaced_by_permittivity_table(sand_variable, config.l_configure))
        return;
    const std::optional<Texture> t =
        extreme_texture(reg, i_nest, [](float sand, float clay) { return sand + clay; });
    if (!t) return;
    const TextureSum sum = texture_sum(*t, reg);
    if (!sum.above_100) return;
    const std::string clay_place = with_variable(reg, clay_variable, [&](const auto& g, int e) {
        return value_place(g.source(e), g.tabled(e), t->clay.index, g.count(e));
    });
    errors.push_back(quantity_place(sand_variable, reg, t->sand) + ": with clay " +
                     value_text(clay_variable, reg, t->clay) + " (" + clay_place + ") sand and clay make " +
                     sum.text + " percent of the soil; together they must not exceed 100");
}

// The frequencies of the deck, as "at 1.25 GHz" or "at every frequency of the run, 0.44 to 5.3 GHz".
std::string frequency_span(const Registry& reg) {
    constexpr int frequency = 2;
    const std::vector<IndexedValue> values = values_of(frequency, reg);
    if (values.empty()) return "";
    const auto by_value = [](const IndexedValue& a, const IndexedValue& b) { return a.value < b.value; };
    const auto [low, high] = std::minmax_element(values.begin(), values.end(), by_value);
    const std::string low_text = value_text(frequency, reg, *low),
                      high_text = value_text(frequency, reg, *high);
    if (low_text == high_text) return "at " + low_text + " GHz";
    return "at every frequency of the run, " + low_text + " to " + high_text + " GHz";
}

// The regression of the soil mixing model's effective conductivity falls with sand and rises with
// clay: for the sandiest soil of the sweep it may be negative, where the model takes it as 0.
void warn_negative_conductivity(const Configuration& config, const Registry& reg, const LoopLevels& i_nest,
                                std::vector<std::string>& warnings) {
    if (!config.l_configure(configure::soil_mixing_model) || !config.l_surface_type(surface::soil)) return;
    const float rho_b = config.soil_bulk_density.value;
    if (!possible_bulk_density(rho_b)) return;  // refused already
    const std::optional<Texture> t = extreme_texture(reg, i_nest, [rho_b](float sand, float clay) {
        return -soil_mixing_conductivity_regression(sand, clay, rho_b);
    });
    if (!t) return;
    const float sigma = soil_mixing_conductivity_regression(t->sand.value, t->clay.value, rho_b);
    if (sigma >= 0.0f) return;
    warnings.push_back(
        quantity_place(sand_variable, reg, t->sand) + ": with clay " +
        value_text(clay_variable, reg, t->clay) + " and the bulk density " + list_directed(rho_b) +
        " g/cm3 the soil mixing model's effective conductivity is negative (" + list_directed(sigma) +
        " S/m); it is taken as 0, a soil water without conduction loss, " + frequency_span(reg));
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

// The values of variable j that physics allows but that lie outside where the models are meant to
// work, as a warning line at the first of them.
std::optional<std::string> implausible_value(int j, const PlausibleRange& range, Allowed allowed,
                                             const Configuration& config, const Registry& reg,
                                             const LoopLevels& i_nest) {
    std::optional<std::string> found;
    const SweptVariable& variable = swept_variable(j);
    const std::string unit = density_per_tree_variable(j, config) ? "per tree" : variable.unit;
    with_variable(reg, j, [&](const auto& g, int e) {
        if (g.source(e).line == 0) return;  // not read
        const FlaggedValues outside = values_where(
            g, e, [&](float v) { return admits(allowed, v) && !within(range, v); },
            with_admitted_edges({range.low, range.high}), !stepped(j, reg, i_nest));
        if (outside.count == 0) return;
        found = sweep_warning(g, e, variable.name, outside,
                              "far outside where the models are meant to work, " + bound_text(range.low) +
                                  " to " + bound_text(range.high) + " " + unit,
                              "outside");
    });
    return found;
}

void warn_implausible_values(const Configuration& config, const Registry& reg, const LoopLevels& i_nest,
                             std::vector<std::string>& warnings) {
    for (int j = 1; j <= variable_count; ++j) {
        const PlausibleRange* range = plausible_range(j, config);
        if (range == nullptr || replaced_by_permittivity_table(j, config.l_configure) ||
            !used_in_run(j, config)) {
            continue;
        }
        if (std::optional<std::string> line =
                implausible_value(j, *range, rule(j, config), config, reg, i_nest)) {
            warnings.push_back(*line);
        }
    }
}

// "must be 0 (specular), 1 (geometrical optics), ... or 4 (empirical)".
std::string surface_model_choices() {
    std::string text = "must be ";
    const std::size_t count = std::size(surface_models);
    for (std::size_t n = 0; n < count; ++n) {
        text += (n == 0           ? ""
                 : n + 1 == count ? " or "
                                  : ", ") +
                std::to_string(surface_models[n].code) + " (" + std::string(surface_models[n].name) + ")";
    }
    return text;
}

// A code field, in the columns the readers read it from.
std::string code_problem(const std::string& file, int line, const std::string& quantity, int code,
                         const std::string& what) {
    return file + ":" + std::to_string(line) + ":" +
           columns(code_line::first_column, code_line::last_column) + ": " + quantity + ": " +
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
        first.push_back({code_problem("ground.input", code_line::surface_model, "surface model code",
                                      config.surface_mod, surface_model_choices()),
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

DeckValueProblems deck_value_problems(const Configuration& config, const Registry& reg,
                                      const FArray2<int, variable_count, 2>& i_nest) {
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
        p.errors.push_back(field_place("ground.input", ground_kind::line, ground_kind::snow_switch_column,
                                       ground_kind::snow_switch_column) +
                           ": snow layer: 1: a snow layer needs soil or standing water beneath it, not ice");
    }
    for (int m = 1; m <= ground_medium; ++m) {
        if (config.l_configure(configure::permittivity_table(m))) check_permittivity_table(m, reg, p.errors);
    }
    if (config.l_surface_type(surface::snow)) check_permittivity_table(snow_medium, reg, p.errors);
    check_soil_bulk_density(config, p.errors, p.warnings);
    check_texture_sum(config, reg, i_nest, p.errors);
    warn_unread_bulk_density(config, p.warnings);
    warn_negative_conductivity(config, reg, i_nest, p.warnings);
    // The warnings are of the values the run uses: a quantity the sweep does not step, its first.
    warn_moisture_above_porosity(config, reg, i_nest, p.warnings);
    warn_soil_model_range(config, reg, i_nest, p.warnings);
    warn_implausible_values(config, reg, i_nest, p.warnings);
    p.stops = stage_stops(config, reg);
    return p;
}

}  // namespace tarven
