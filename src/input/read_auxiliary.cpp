#include <cmath>
#include <string>

#include "common/console.hpp"
#include "common/stop.hpp"
#include "input/readers.hpp"

namespace tarven {

namespace {

// A count field whose value must lie in 1..limit, since its first row is used.
int read_count(const DeckFile& file, const DeckLine& line, int first, int last, int limit,
               const char* what) {
    const int n = line.integer(first, last);
    if (n < 1 || n > limit) {
        stop_with_diagnostic(file.name() + ", line " + std::to_string(line.number()) +
                             ", columns " + std::to_string(first) + "-" + std::to_string(last) +
                             ": the number of " + what + " must be 1 to " + std::to_string(limit) +
                             ", not " + std::to_string(n));
    }
    return n;
}

}  // namespace

void read_eps_table(int m, const path& dir, Registry& reg, FArray<cfloat, 24>& c_dielectric) {
    if (m < 1 || m > 11) stop_with_error(120);
    const PermittivityMedium& medium = permittivity_medium(m);
    DeckFile file(dir, medium.table_file);
    const int n = read_count(file, file.line(9), 34, 35, max_table_values, "rows");
    file.skip(1);  // a heading; row 1 is on line eps_table_line(1)
    for (int i = 1; i <= n; ++i) {
        const DeckLine row = file.next();
        const float real_part = row.real(20, 26, 3);
        const float loss = row.real(32, 38, 3);
        reg.c_eps_vect(i, medium.column) = cfloat(real_part, -loss);
        reg.c_eps_vect_c(i, medium.column) = cfloat(real_part, loss);
    }
    const cfloat first_row = reg.c_eps_vect(1, medium.column);
    set_permittivity(c_dielectric, medium.element, first_row);
    reg.i_eps_num(medium.element) = n;
    if (m == ground_medium) {
        // A ground table stands for the water surface as well.
        set_permittivity(c_dielectric, medium::water, first_row);
        reg.i_eps_num(medium::water) = 0;
    }
}

void read_histogram(int k, const path& dir, TrunkHistogram& trunk_hist) {
    if (k != constituent::trunk) stop_with_error(125);
    DeckFile file(dir, "histogram_trunk_diam.input");
    const int n = read_count(file, file.line(8), 36, 37, max_histogram_bins, "bins");
    file.skip(5);
    float total = 0.0f;
    FArray<float, max_histogram_bins> counts;
    FArray<int, max_histogram_bins> bin_lines;
    for (int i = 1; i <= n; ++i) {
        const DeckLine bin = file.next();
        bin_lines(i) = bin.number();
        trunk_hist.diameter(i) = bin.real(9, 14, 2);
        counts(i) = bin.real(26, 30, 0);
        trunk_hist.width(i) = bin.real(37, 42, 2);
        total += counts(i);
        if (!(trunk_hist.width(i) > 0.0f)) {
            stop_with_diagnostic(file.name() + ", line " + std::to_string(bin.number()) +
                                 ", columns 37-42: the bin width must be positive");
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
            stop_with_diagnostic(file.name() + ":" + std::to_string(bin_lines(i)) + ":37-42: bin width: " +
                                 list_directed(trunk_hist.width(i)) +
                                 ": too small, the bin's density per unit diameter overflows");
        }
    }
}

void read_nesting(const path& dir, FArray2<int, variable_count, 2>& i_nest) {
    DeckFile file(dir, "parameter_nesting.input");
    file.skip(13);
    for (int j = 1; j <= variable_count; ++j) {
        const DeckLine line = file.next();
        i_nest(j, 1) = line.integer(1, 3);
        i_nest(j, 2) = line.integer(23, 25);
    }
}

void read_input(const path& dir, Records& records) {
    Configuration& config = records.config;
    Registry& reg = records.registry;
    ValueTable values(dir);

    read_configure(dir, config);
    read_sensor(dir, values, reg);
    read_trunk(dir, values, reg, config);
    if (config.l_configure(configure::present(constituent::leaf))) read_leaf(dir, values, reg, config);
    if (config.l_configure(configure::present(constituent::needle))) read_needle(dir, values, reg, config);
    for (int c = 1; c <= 6; ++c) {
        if (config.l_configure(configure::present(constituent::br1 + c - 1))) {
            read_branch(c, dir, values, reg, config);
        }
    }
    read_ground(dir, values, reg, config);
    read_environment(dir, values, reg);

    for (int m = 1; m <= ground_medium; ++m) {
        if (config.l_configure(configure::permittivity_table(m))) {
            read_eps_table(m, dir, reg, records.dielectric.c_dielectric);
        }
    }
    if (config.l_surface_type(3)) read_eps_table(snow_medium, dir, reg, records.dielectric.c_dielectric);
    if (config.l_configure(configure::size_distribution(constituent::trunk))) {
        read_histogram(constituent::trunk, dir, config.trunk_hist);
    }
    read_nesting(dir, records.sweep.i_nest);
    values.close();
}

}  // namespace tarven
