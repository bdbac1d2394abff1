#include "input/readers.hpp"

#include "common/stop.hpp"
#include "records/crown_constituents.hpp"
#include "records/variables.hpp"

namespace tarven {

namespace {

// Moisture and dry-density lines share their columns in the trunk, leaf, needle and branch files.
constexpr QuantityLayout moisture_layout{{18, 23, 4}, {43, 48, 4}, {68, 73, 4}, 81, 81};
constexpr QuantityLayout dry_density_layout{{17, 22, 4}, {42, 47, 4}, {67, 72, 4}, 81, 81};

// The swept variable of element 1..5 of crown constituent k.
int swept_variable_of(int k, int element) {
    for (const SweptVariable& v : swept::variables) {
        if (v.constituent == k && v.element == element) return v.number;
    }
    return 0;
}

// Column 84 of a crown constituent's number-density line: 1 makes its number density a number per
// tree; 0 or blank (every deck written before the code existed) keeps it per cubic metre of crown.
constexpr int density_unit_column = 84;

void read_density_unit(const DeckLine& line, const CrownConstituent& c, Configuration& config) {
    const std::string name = std::string(c.name) + " density unit code";
    const int code = line.integer(density_unit_column, density_unit_column, {name});
    if (code != 0 && code != 1) {
        throw Stop{
            15,
            {},
            "tarven: " + field_place(line.file(), line.number(), density_unit_column, density_unit_column) +
                ": " + name + ": " + std::to_string(code) +
                ": must be 0 (per cubic metre of crown) or 1 (per tree)"};
    }
    config.density_per_tree(c.k) = code == 1;
}

}  // namespace

void read_trunk(DeckDirectory& deck, ValueTable& values, Registry& reg, Configuration& config) {
    DeckFile file(deck, "trunk_and_gross_canopy.input");
    constexpr QuantityLayout size_layout{{18, 23, 2}, {43, 48, 2}, {68, 73, 2}, 81, 81};
    const QuantityLine moisture = read_quantity(file.line(15), moisture_layout, 9);
    const QuantityLine dry_density = read_quantity(file.line(22), dry_density_layout, 11);
    const QuantityLine tree_density = read_quantity(file.line(29), moisture_layout, 10);
    const QuantityLine crown_height =
        read_quantity(file.line(36), {{18, 24, 4}, {43, 49, 4}, {68, 74, 4}, 81, 81}, 12);
    const QuantityLine diameter = read_quantity(file.line(43), size_layout, 13);
    const QuantityLine trunk_height = read_quantity(file.line(50), size_layout, 14);
    const QuantityLine diameter_spread = read_quantity(file.line(57), size_layout, 58);
    const QuantityLine height_spread = read_quantity(file.line(64), size_layout, 59);
    config.i_pdf(row(Constituent::trunk).distribution) =
        file.line(code_line::trunk_orientation)
            .integer(code_line::first_column, code_line::last_column, {"trunk orientation code"});
    config.i_pdf_size(row(Constituent::trunk).distribution) =
        file.line(code_line::trunk_size)
            .integer(code_line::first_column, code_line::last_column, {"trunk size-distribution code"});

    // Codes are converted, then quantities processed, in line order.
    reg.trunk.tabled(1) = table_switch(moisture);
    reg.trunk.tabled(2) = table_switch(dry_density);
    reg.canopy.tabled(1) = table_switch(tree_density);
    reg.canopy.tabled(2) = table_switch(crown_height);
    reg.trunk.tabled(3) = table_switch(diameter);
    reg.canopy.tabled(3) = table_switch(trunk_height);
    reg.trunk_sig.tabled(1) = table_switch(diameter_spread);
    reg.trunk_sig.tabled(2) = table_switch(height_spread);

    process_quantity(moisture, reg.trunk, 1, values);
    process_quantity(dry_density, reg.trunk, 2, values);
    process_quantity(tree_density, reg.canopy, 1, values);
    process_quantity(crown_height, reg.canopy, 2, values);
    process_quantity(diameter, reg.trunk, 3, values);
    process_quantity(trunk_height, reg.canopy, 3, values);
    process_quantity(diameter_spread, reg.trunk_sig, 1, values);
    process_quantity(height_spread, reg.trunk_sig, 2, values);
}

// Leaves, needles and branches: codes are converted and quantities processed in element
// order (moisture, dry density, number density, diameter, size), not in line order.

void read_leaf(DeckDirectory& deck, ValueTable& values, Registry& reg, Configuration& config) {
    DeckFile file(deck, "leaf.input");
    const QuantityLine moisture = read_quantity(file.line(14), moisture_layout, 15);
    const QuantityLine dry_density = read_quantity(file.line(21), dry_density_layout, 16);
    const QuantityLine thickness =
        read_quantity(file.line(28), {{18, 22, 2}, {43, 47, 2}, {68, 71, 2}, 81, 81}, 19);
    const QuantityLine diameter = read_quantity(file.line(35), moisture_layout, 18);
    const DeckLine density_line = file.line(42);
    const QuantityLine number_density =
        read_quantity(density_line, {{18, 24, 2}, {43, 49, 2}, {68, 74, 2}, 80, 80}, 17);
    read_density_unit(density_line, crown_constituent(constituent::leaf), config);
    const int orientation_line = crown_constituent(constituent::leaf).orientation_line;
    config.i_pdf(row(Constituent::leaf).distribution) =
        file.line(orientation_line)
            .integer(code_line::first_column, code_line::last_column, {"leaf orientation code"});
    convert_and_process({{1, moisture}, {2, dry_density}, {3, number_density}, {4, diameter}, {5, thickness}},
                        reg.leaf, values);
}

void read_needle(DeckDirectory& deck, ValueTable& values, Registry& reg, Configuration& config) {
    DeckFile file(deck, "needle.input");
    const QuantityLine moisture = read_quantity(file.line(14), moisture_layout, 20);
    const QuantityLine dry_density = read_quantity(file.line(21), dry_density_layout, 21);
    const QuantityLine length =
        read_quantity(file.line(28), {{17, 23, 4}, {42, 48, 4}, {67, 73, 4}, 81, 81}, 24);
    const QuantityLine diameter =
        read_quantity(file.line(35), {{18, 22, 2}, {43, 47, 2}, {68, 71, 2}, 81, 81}, 23);
    const DeckLine density_line = file.line(42);
    const QuantityLine number_density =
        read_quantity(density_line, {{18, 25, 1}, {43, 50, 1}, {68, 75, 1}, 81, 81}, 22);
    read_density_unit(density_line, crown_constituent(constituent::needle), config);
    const int orientation_line = crown_constituent(constituent::needle).orientation_line;
    config.i_pdf(row(Constituent::needle).distribution) =
        file.line(orientation_line)
            .integer(code_line::first_column, code_line::last_column, {"needle orientation code"});
    convert_and_process({{1, moisture}, {2, dry_density}, {3, number_density}, {4, diameter}, {5, length}},
                        reg.ndl, values);
}

void read_branch(int branch_class, DeckDirectory& deck, ValueTable& values, Registry& reg,
                 Configuration& config) {
    const CrownConstituent& branch = branch_constituent(branch_class);
    DeckFile file(deck, branch.file);
    const auto variable = [&](int element) { return swept_variable_of(branch.k, element); };
    const QuantityLine moisture = read_quantity(file.line(15), moisture_layout, variable(1));
    const QuantityLine dry_density = read_quantity(file.line(22), dry_density_layout, variable(2));
    const QuantityLine length =
        read_quantity(file.line(29), {{18, 22, 2}, {43, 47, 2}, {68, 72, 2}, 81, 81}, variable(5));
    const QuantityLine diameter =
        read_quantity(file.line(36), {{18, 23, 3}, {43, 48, 3}, {68, 73, 3}, 81, 81}, variable(4));
    const DeckLine density_line = file.line(43);
    const QuantityLine number_density =
        read_quantity(density_line, {{18, 25, 4}, {43, 50, 4}, {68, 75, 4}, 81, 81}, variable(3));
    read_density_unit(density_line, branch, config);
    config.i_pdf(branch.pdf_position) = file.line(branch.orientation_line)
                                            .integer(code_line::first_column, code_line::last_column,
                                                     {std::string(branch.name) + " orientation code"});
    convert_and_process({{1, moisture}, {2, dry_density}, {3, number_density}, {4, diameter}, {5, length}},
                        reg.*branch.group, values);
}

}  // namespace tarven
