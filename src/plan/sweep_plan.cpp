#include "plan/sweep_plan.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "common/amount_text.hpp"
#include "common/console.hpp"
#include "common/decimal_text.hpp"
#include "common/joined.hpp"
#include "distributions/crown_size.hpp"
#include "input/swept_values.hpp"
#include "output/netcdf_file.hpp"
#include "output/result_cube.hpp"
#include "output/tidy_results.hpp"
#include "output/write_data.hpp"
#include "records/crown_constituents.hpp"

namespace tarven {

namespace {

// What the values of variable j are: its unit, or the table whose rows' real parts it walks.
std::string unit_of(int j, const FArray<bool, 50>& l_configure) {
    if (const PermittivityMedium* medium = table_permittivity(j, l_configure)) {
        return std::string("permittivity real part from ") + medium->table_file;
    }
    return swept_variable(j).unit;
}

// Whether a value's text is a decimal with at most `written` decimals.
bool deck_decimal(const std::string& text, int written) {
    const int decimals = decimals_of(text);
    return decimals >= 0 && decimals <= written;
}

// The decimals the values are shown with: the most any of them needs. A value that the deck's
// decimals cannot write keeps its own text and does not count.
void align_decimals(SweepPlan::Quantity& q, int written) {
    int shown = 0;
    for (const auto* values : {&q.first_values, &q.last_values}) {
        for (const std::string& v : *values) {
            if (deck_decimal(v, written)) shown = std::max(shown, decimals_of(v));
        }
    }
    for (auto* values : {&q.first_values, &q.last_values}) {
        for (std::string& v : *values) {
            if (deck_decimal(v, written)) v = padded_to(v, shown);
        }
    }
}

// Above this many values the plan computes the values it shows of a range (start + (i - 1) step)
// instead of walking the range up to its last one.
constexpr int walked_values = 1000000;

// Variable j of a level of `count` values, with the values the plan keeps of it.
SweepPlan::Quantity quantity(int j, int count, const Records& records) {
    const auto& l_configure = records.config.l_configure;
    SweepPlan::Quantity q{j, unit_of(j, l_configure), {}, {}};
    const bool shortened = count > plan_values_kept;
    const int kept_at_each_end = plan_values_kept / 2;
    const auto keep = [&](int index, float v) {
        if (!shortened || index <= kept_at_each_end) {
            q.first_values.push_back(swept_value_text(j, index, v, l_configure, records.registry));
        } else if (index > count - kept_at_each_end) {
            q.last_values.push_back(swept_value_text(j, index, v, l_configure, records.registry));
        }
        return index < count;
    };
    const bool long_range =
        count > walked_values && table_permittivity(j, l_configure) == nullptr &&
        with_variable(records.registry, j, [](const auto& g, int e) { return !g.tabled(e); });
    if (long_range) {
        with_variable(records.registry, j, [&](const auto& g, int e) {
            const auto value = [&](int index) {
                return static_cast<float>(static_cast<double>(g.start(e)) +
                                          static_cast<double>(index - 1) * static_cast<double>(g.delta(e)));
            };
            for (int index = 1; index <= kept_at_each_end; ++index) keep(index, value(index));
            for (int index = count - kept_at_each_end + 1; index <= count; ++index) keep(index, value(index));
        });
    } else {
        walk_variable(j, l_configure, records.registry, keep);
    }
    align_decimals(q, written_decimals(j, l_configure, records.registry));
    return q;
}

// a * b, or the largest long long with `beyond` set when it does not fit.
long long saturating_product(long long a, long long b, bool& beyond) {
    long long product = 0;
    if (beyond || __builtin_mul_overflow(a, b, &product)) {
        beyond = true;
        return std::numeric_limits<long long>::max();
    }
    return product;
}

// Whether a sweep of the tree density or the crown height changes the crown's number densities:
// those given per tree follow both, those per cubic metre of crown neither.
std::vector<std::string> crown_density_notes(const Records& records) {
    const Configuration& config = records.config;
    std::vector<std::string> per_tree, per_volume;
    for (const CrownConstituent& c : crown_constituents) {
        if (!config.l_configure(configure::present(c.k))) continue;
        (density_per_tree(config, c) ? per_tree : per_volume).push_back(c.name);
    }
    const auto varies = [&](int j) { return records.sweep.l_flags(flag::varies(j)); };
    std::vector<std::string> notes;
    if (varies(tree_density_variable) && !per_tree.empty()) {
        notes.push_back("tree density also sets the number per cubic metre of crown of the " +
                        joined(per_tree) + " (given per tree)");
    }
    if (varies(tree_density_variable) && !per_volume.empty()) {
        notes.push_back("tree density leaves the " + joined(per_volume) +
                        " as they are: their number densities are per cubic metre of crown (1 in column 84 "
                        "of their density lines gives them per tree)");
    }
    if (varies(crown_height_variable) && !per_tree.empty()) {
        notes.push_back("crown height spreads the " + joined(per_tree) +
                        " (given per tree) over the crown: their number per cubic metre falls as it rises");
    }
    return notes;
}

// "; the deck's diameter (cm) 4 scales the diameters by 1.6" where the deck holds one value of
// element `e` of `g` and it is not the histogram's mean `mean`.
std::string scale_text(const Group<5>& g, int e, double mean, const std::string& quantity,
                       const char* classes) {
    if (g.count(e) != 1 || g.tabled(e) || static_cast<float>(mean) == g.start(e)) return "";
    return "; the deck's " + quantity + " " + list_directed(g.start(e)) + " scales the " + classes + " by " +
           list_directed(static_cast<float>(g.start(e) / mean));
}

// What the swept diameter and size mean for the constituents with a size distribution.
std::vector<std::string> crown_size_notes(const Records& records) {
    const Configuration& config = records.config;
    std::vector<std::string> notes;
    for (const CrownConstituent& c : crown_constituents) {
        const CrownSizeDistribution& d = config.crown_sizes(c.k);
        if (!config.l_configure(configure::present(c.k)) || d.form == SizeForm::none) continue;
        const std::string head = std::string(c.name) + ": size classes from " + c.sizes_file + ", ";
        if (d.form == SizeForm::histogram) {
            const HistogramMeans m = histogram_means(d);
            const Group<5>& g = group_of(records.registry, c);
            notes.push_back(
                head + "a histogram of " + std::to_string(d.classes) + " classes of mean diameter " +
                list_directed(static_cast<float>(m.diameter_cm)) + " cm and mean " + c.size + " " +
                list_directed(static_cast<float>(m.size)) +
                ": in every combination its diameters are scaled by the deck's diameter over that "
                "mean and its sizes by the deck's " +
                c.size + " over theirs (as written where the deck's values are the means)" +
                scale_text(g, particle_element::diameter, m.diameter_cm, "diameter (cm)", "diameters") +
                scale_text(g, particle_element::size, m.size, c.size, "sizes"));
        } else {
            notes.push_back(head + "a log-normal distribution of 8 classes, sigma of ln d " +
                            list_directed(d.spread) + ", about the deck's diameter as its median; " +
                            (size_follows_diameter(c)
                                 ? std::string("the ") + c.size + " in proportion to the diameter"
                                 : std::string("the deck's ") + c.size + " for every class"));
        }
    }
    return notes;
}

std::optional<long long> measured_csv_bytes(const Records& records, const OutputFormats& formats,
                                            const FormedCombination* formed) {
    if (formed == nullptr || !formats.csv || formed->results_rows.empty()) return std::nullopt;
    return csv_result_bytes(formed->results_rows, formed->layers_row,
                            varying_variables(records.sweep).size());
}

}  // namespace

SweepPlan sweep_plan(const Records& records, const OutputFormats& formats, const FormedCombination* formed) {
    const SweepState& sweep = records.sweep;
    SweepPlan plan;
    plan.formats = formats;
    for (int level = 1; level <= variable_count; ++level) {
        SweepPlan::Level l{level, {}, 0};
        for (int j = 1; j <= variable_count; ++j) {
            if (sweep.i_nest(j, 2) != level || !sweep.l_flags(flag::varies(j))) continue;
            l.values = sweep.i_count(j, 1);
            l.quantities.push_back(quantity(j, l.values, records));
        }
        if (l.quantities.empty()) continue;
        plan.combinations = saturating_product(plan.combinations, l.values, plan.combinations_beyond);
        // A family runs over the innermost varying level.
        if (!plan.levels.empty())
            plan.families = saturating_product(plan.families, l.values, plan.families_beyond);
        plan.levels.push_back(std::move(l));
    }
    plan.notes = crown_density_notes(records);
    for (std::string& note : crown_size_notes(records)) plan.notes.push_back(std::move(note));
    constexpr long long most = std::numeric_limits<long long>::max();
    if (formats.fixed) plan.output_bytes = estimate_output_bytes(records, plan.combinations, plan.families);
    if (formats.csv) {
        plan.csv_bytes = estimate_csv_bytes(records, plan.combinations, plan.families,
                                            measured_csv_bytes(records, formats, formed));
    }
    if (formats.netcdf && !plan.combinations_beyond) {
        bool beyond = false;
        const CubeLayout layout = cube_layout(records, {});
        plan.netcdf_bytes = saturating_product(
            plan.combinations, static_cast<long long>(layout.values_per_combination) * 4, beyond);
        if (!beyond) plan.netcdf_bytes = NetcdfFile::estimated_bytes(layout);
    }
    plan.output_beyond = plan.combinations_beyond || plan.families_beyond || plan.all_output_bytes() == most;
    return plan;
}

long long SweepPlan::all_output_bytes() const {
    long long total = 0;
    for (const long long bytes : {output_bytes, csv_bytes, netcdf_bytes}) {
        if (__builtin_add_overflow(total, bytes, &total)) return std::numeric_limits<long long>::max();
    }
    return total;
}

std::string output_size_text(const SweepPlan& plan) {
    const std::string about = plan.output_beyond ? "more than " : "about ";
    // A format counts where it was sized (a plan made without the first combination's inputs
    // sizes only the fixed-format files).
    OutputFormats f = plan.formats;
    f.csv = f.csv && plan.csv_bytes > 0;
    f.netcdf = f.netcdf && plan.netcdf_bytes > 0;
    if (!f.csv && !f.netcdf) return about + byte_text(plan.output_bytes) + " of fixed-format output";
    if (!f.fixed && !f.netcdf) return about + byte_text(plan.csv_bytes) + " of CSV output";
    if (!f.fixed && !f.csv) {
        return (plan.output_beyond ? "more than " : "at most ") + byte_text(plan.netcdf_bytes) +
               " of netCDF output";
    }
    std::string parts;
    const auto add = [&](bool chosen, const std::string& text) {
        if (chosen) parts += (parts.empty() ? "" : ", ") + text;
    };
    add(f.fixed, "about " + byte_text(plan.output_bytes) + " fixed-format");
    add(f.csv, "about " + byte_text(plan.csv_bytes) + " CSV");
    add(f.netcdf, "at most " + byte_text(plan.netcdf_bytes) + " netCDF");
    return about + byte_text(plan.all_output_bytes()) + " of output (" + parts + ")";
}

std::string count_text(long long count, bool beyond) {
    return beyond ? "more than " + std::to_string(count) : std::to_string(count);
}

}  // namespace tarven
