#include <cmath>
#include <filesystem>
#include <string>

#include "common/console.hpp"
#include "common/stop.hpp"
#include "input/readers.hpp"

namespace tarven {

namespace {

// A count field whose value must lie in 1..limit, since its first row is used.
int read_count(const DeckLine& line, int first, int last, int limit, const char* what) {
    const int n = line.integer(first, last, {what});
    if (n < 1 || n > limit) {
        stop_with_diagnostic(field_place(line.file(), line.number(), first, last) + ": " + what + ": " +
                             std::to_string(n) + ": must be 1 to " + std::to_string(limit));
    }
    return n;
}

}  // namespace

void read_eps_table(int m, DeckDirectory& deck, Registry& reg, FArray<cfloat, 24>& c_dielectric) {
    if (m < 1 || m > 11) stop_with_error(120);
    const PermittivityMedium& medium = permittivity_medium(m);
    DeckFile file(deck, medium.table_file, false);
    const int n = read_count(file.line(9), 34, 35, max_table_values, "number of rows");
    file.skip(1);  // a heading; row 1 is on line eps_table_line(1)
    for (int i = 1; i <= n; ++i) {
        const DeckLine row = file.next();
        const int variable = table_variable(m);
        const float real_part = row.real(20, 26, 3, {"permittivity", "real part", variable});
        const float loss = row.real(32, 38, 3, {"permittivity", "loss", variable});
        reg.c_eps_vect(i, medium.column) = cfloat(real_part, -loss);
        reg.c_eps_vect_c(i, medium.column) = cfloat(real_part, loss);
    }
    set_table_permittivity(c_dielectric, medium, reg.c_eps_vect(1, medium.column));
    reg.i_eps_num(medium.element) = n;
    if (m == ground_medium) reg.i_eps_num(medium::water) = 0;
}

void read_histogram(int k, DeckDirectory& deck, TrunkHistogram& trunk_hist) {
    if (k != constituent::trunk) stop_with_error(125);
    DeckFile file(deck, "histogram_trunk_diam.input", false);
    const int n = read_count(file.line(8), 36, 37, max_histogram_bins, "number of bins");
    file.skip(5);
    float total = 0.0f;
    FArray<float, max_histogram_bins> counts;
    FArray<int, max_histogram_bins> bin_lines;
    for (int i = 1; i <= n; ++i) {
        const DeckLine bin = file.next();
        bin_lines(i) = bin.number();
        trunk_hist.diameter(i) = bin.real(9, 14, 2, {"bin diameter"});
        counts(i) = bin.real(26, 30, 0, {"bin count"});
        trunk_hist.width(i) = bin.real(37, 42, 2, {"bin width"});
        total += counts(i);
        if (!(trunk_hist.width(i) > 0.0f)) {
            stop_with_diagnostic(field_place(file.name(), bin.number(), 37, 42) +
                                 ": bin width: " + list_directed(trunk_hist.width(i)) + ": must be above 0");
        }
    }
    if (total == 0.0f) {
        stop_with_diagnostic(file.name() + ": the bin counts add up to 0; at least one must be non-zero");
    }
    trunk_hist.bins = n;
    for (int i = 1; i <= n; ++i) {
        trunk_hist.density(i) = counts(i) / (trunk_hist.width(i) * total);
        // A width so small that the density per unit diameter overflows leaves no finite weight.
        if (!std::isfinite(trunk_hist.density(i))) {
            stop_with_diagnostic(file.name() + ":" + std::to_string(bin_lines(i)) +
                                 ":37-42: bin width: " + list_directed(trunk_hist.width(i)) +
                                 ": too small, the bin's density per unit diameter overflows");
        }
    }
}

void read_nesting(DeckDirectory& deck, FArray2<int, variable_count, 2>& i_nest) {
    DeckFile file(deck, "parameter_nesting.input", false);
    file.skip(13);
    for (int j = 1; j <= variable_count; ++j) {
        const DeckLine line = file.next();
        const std::string name = swept_variable(j).name;
        i_nest(j, 1) = line.integer(1, 3, {name, "label", j});
        i_nest(j, 2) = line.integer(23, 25, {name, "loop level", j});
    }
}

void read_input(const path& dir, Records& records) {
    DeckDirectory deck(dir);
    read_input(deck, records);
}

void read_input(DeckDirectory& deck, Records& records) {
    Configuration& config = records.config;
    Registry& reg = records.registry;
    ValueTable values(deck);

    read_configure(deck, config);
    read_sensor(deck, values, reg);
    read_trunk(deck, values, reg, config);
    if (config.l_configure(configure::present(constituent::leaf))) read_leaf(deck, values, reg, config);
    if (config.l_configure(configure::present(constituent::needle))) read_needle(deck, values, reg, config);
    for (int c = 1; c <= 6; ++c) {
        if (config.l_configure(configure::present(constituent::br1 + c - 1))) {
            read_branch(c, deck, values, reg, config);
        }
    }
    for (const CrownConstituent& c : crown_constituents) {
        if (config.l_configure(configure::present(c.k))) read_crown_sizes(c, deck, config);
    }
    read_ground(deck, values, reg, config);
    read_environment(deck, values, reg);
    if (config.l_configure(configure::soil_mixing_model)) {
        read_soil_bulk_density(deck, config);
    } else {
        config.soil_bulk_density.unread_file = std::filesystem::exists(deck.path() / soil_bulk_density_file);
    }

    for (int m = 1; m <= ground_medium; ++m) {
        if (config.l_configure(configure::permittivity_table(m))) {
            read_eps_table(m, deck, reg, records.dielectric.c_dielectric);
        }
    }
    if (config.l_surface_type(surface::snow))
        read_eps_table(snow_medium, deck, reg, records.dielectric.c_dielectric);
    if (config.l_configure(configure::size_distribution(constituent::trunk))) {
        read_histogram(constituent::trunk, deck, config.trunk_hist);
    }
    read_nesting(deck, records.sweep.i_nest);
    values.close();
}

}  // namespace tarven
