// Every input of every remembered stage, swept alone, through the binary: the memo (on by
// default) gives byte for byte the files of a run without it (--cache-mb 0). A stage remembered
// without one of its inputs would give a later value of that input the results of an earlier one.
// The inputs are those the stages read, listed here from the deck, not from the memo's keys:
// the ground (look angle, frequency, the soil, water, surface and snow quantities, the ground
// temperatures), the trunks (their permittivity quantities, diameter, height, tree density, also
// size-averaged and from a permittivity table) and each crown constituent (its permittivity
// quantities, number density, diameter and size, also per tree, from a table and in size
// classes), the vegetation temperature and the crown height; and constituents alike in all their
// values but one thing they do not share.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "records/configuration.hpp"
#include "support/crown_sizes_file.hpp"
#include "support/csv_rows.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;
using testing::Deck;
namespace cols = testing::columns;

constexpr const char* trunk_file = "trunk_and_gross_canopy.input";

// The columns of the permittivity form codes in configuration.input: line 45 trunks and branch
// classes 1 to 6, line 49 leaves, needles (and the ground in column 38).
constexpr int form_columns[7] = {14, 26, 37, 48, 59, 70, 81};
constexpr int leaf_form_column = 14, needle_form_column = 26;

// A stand at 1 GHz and 30 degrees over bare soil. Every medium's permittivity comes from the
// model of moisture and dry density, so that both change it.
Deck stand_at_one_ghz() {
    Deck deck = Deck::bare_soil();
    deck.quantity("sensor.input", 14, cols::sensor, "1.00", "1.00", "0.0", 0);
    testing::TextFile& config = deck.file("configuration.input");
    for (const int column : form_columns) config.put(45, column, column, "1");
    config.put(49, leaf_form_column, leaf_form_column, "1")
        .put(49, needle_form_column, needle_form_column, "1");
    return deck;
}

// The stand of these constituents (constituent numbers).
Deck with(std::vector<int> constituents) {
    Deck deck = stand_at_one_ghz();
    for (const int k : constituents) deck.with_constituent(k);
    return deck;
}

// Trunks, every branch class, leaves and needles.
Deck whole_stand() {
    return with({constituent::trunk, constituent::br1, constituent::br2, constituent::br3, constituent::br4,
                 constituent::br5, constituent::br6, constituent::leaf, constituent::needle});
}

// A permittivity table of three rows (real part, loss), which the medium's moisture walks.
void table_of_three_rows(Deck& deck, const std::string& file) {
    testing::TextFile& table = deck.file(file);
    table.put(9, 34, 35, "3");
    table.put(11, 20, 26, "12.500").put(11, 32, 38, "4.200");
    table.put(12, 20, 26, "18.750").put(12, 32, 38, "6.100");
    table.put(13, 20, 26, "25.000").put(13, 32, 38, "8.300");
}

// One quantity swept alone at loop level 1: three values (start, stop, step) or the values listed
// in the value table. Three: the ground is remembered with the records its call before left, so
// that the third value is the first that a ground remembered without the swept input could take
// from the memo. Listed values may repeat one, after another value than the first time: there the
// records of the call before are the same and the inputs not.
struct Sweep {
    const char* file;
    int line;
    testing::QuantityColumns columns;
    int variable;
    const char *start, *stop, *step;
    std::vector<std::string> listed = {};
};

void apply(Deck& deck, const Sweep& s) {
    if (s.listed.empty()) {
        deck.quantity(s.file, s.line, s.columns, s.start, s.stop, s.step, 0);
    } else {
        deck.quantity(s.file, s.line, s.columns, "0.0", "0.0", "0.0", 1).value_block(s.listed);
    }
    deck.level(s.variable, 1);
}

struct MemoInput {
    std::string name;
    std::function<Deck()> stand;
    Sweep sweep;
    std::function<void(const fs::path&)> after_writing = nullptr;  // files the builder does not write
};

// The ground's inputs, over bare soil (the look angle and the frequency under the whole stand).
std::vector<MemoInput> ground_inputs() {
    const auto soil = [] { return stand_at_one_ghz(); };
    // Trunks over standing water: the trunk-ground terms see the water's reflection.
    const auto water = [] {
        Deck deck = with({constituent::trunk});
        deck.file("ground.input").put(14, 25, 25, "2");
        deck.quantity("ground.input", 60, cols::salinity, "5.0", "5.0", "0.0", 0);
        return deck;
    };
    // The soil mixing model, which reads the soil temperature.
    const auto mixing_model = [] {
        Deck deck = stand_at_one_ghz();
        deck.file("configuration.input").put(49, 38, 38, "3");
        return deck;
    };
    // Under snow, from a table of `rows` rows of these (real part, loss).
    const auto snow = [](std::vector<std::pair<const char*, const char*>> rows) {
        return [rows] {
            Deck deck = stand_at_one_ghz();
            deck.file("ground.input").put(14, 48, 48, "1");
            deck.quantity("ground.input", 69, cols::snow, "0.30", "0.30", "0.0", 0);
            testing::TextFile& table = deck.file("dielectric_snow_table.input");
            table.put(9, 34, 35, std::to_string(rows.size()));
            for (std::size_t n = 0; n < rows.size(); ++n) {
                const int line = 11 + static_cast<int>(n);
                table.put(line, 20, 26, rows[n].first).put(line, 32, 38, rows[n].second);
            }
            return deck;
        };
    };
    const auto snow_of_three = snow({{"1.600", "0.005"}, {"1.800", "0.010"}, {"2.050", "0.020"}});
    const auto ground_table = [] {
        Deck deck = stand_at_one_ghz();
        deck.file("configuration.input").put(49, 38, 38, "2");
        table_of_three_rows(deck, "dielectric_ground_table.input");
        return deck;
    };
    return {
        {"look angle", whole_stand, {"sensor.input", 21, cols::sensor, 1, "30.00", "50.00", "10.00"}},
        {"frequency", whole_stand, {"sensor.input", 14, cols::sensor, 2, "1.00", "2.00", "0.50"}},
        {"soil moisture", soil, {"ground.input", 23, cols::moisture, 3, "0.20", "0.40", "0.10"}},
        {"rms height", soil, {"ground.input", 30, cols::rms_height, 4, "1.00", "2.00", "0.50"}},
        {"correlation length", soil, {"ground.input", 37, cols::correlation, 5, "10.0", "14.0", "2.0"}},
        {"sand", soil, {"ground.input", 46, cols::texture, 6, "40.0", "60.0", "10.0"}},
        {"clay", soil, {"ground.input", 51, cols::texture, 7, "20.0", "40.0", "10.0"}},
        {"soil temperature",
         mixing_model,
         {"environment.input", 14, cols::environment, 30, "10.0", "30.0", "10.0"}},
        {"salinity of standing water", water, {"ground.input", 60, cols::salinity, 8, "5.0", "15.0", "5.0"}},
        {"temperature of standing water",
         water,
         {"environment.input", 21, cols::environment, 32, "10.0", "30.0", "10.0"}},
        {"snow thickness", snow_of_three, {"ground.input", 69, cols::snow, 60, "0.30", "0.70", "0.20"}},
        // The snow permittivity walks the rows of its table.
        {"snow permittivity", snow_of_three, {"ground.input", 69, cols::snow, 61, "0.30", "0.30", "0.0"}},
        {"snow permittivity, a row repeated",
         snow({{"1.600", "0.005"}, {"1.800", "0.010"}, {"1.600", "0.005"}, {"2.050", "0.020"}}),
         {"ground.input", 69, cols::snow, 61, "0.30", "0.30", "0.0"}},
        {"soil moisture, a value listed twice",
         soil,
         {"ground.input", 23, cols::moisture, 3, "", "", "", {"0.20", "0.30", "0.20", "0.40"}}},
        {"temperature of standing water, a value listed twice",
         water,
         {"environment.input", 21, cols::environment, 32, "", "", "", {"10.0", "20.0", "10.0", "30.0"}}},
        {"rows of the ground's permittivity table",
         ground_table,
         {"ground.input", 23, cols::moisture, 3, "0.20", "0.20", "0.0"}},
    };
}

// The trunks' inputs: their permittivity, size and density, also size-averaged and from a table.
std::vector<MemoInput> trunk_inputs() {
    const auto trunks = [] { return with({constituent::trunk}); };
    const auto size_averaged = [] {
        Deck deck = with({constituent::trunk});
        deck.file("configuration.input").put(61, 14, 14, "1");
        return deck;
    };
    const auto tabled = [] {
        Deck deck = with({constituent::trunk});
        deck.file("configuration.input").put(45, 14, 14, "2");
        table_of_three_rows(deck, "dielectric_trunk_table.input");
        return deck;
    };
    return {
        {"trunk moisture", trunks, {trunk_file, 15, cols::moisture, 9, "0.50", "0.70", "0.10"}},
        {"trunk dry density", trunks, {trunk_file, 22, cols::dry_density, 11, "0.40", "0.60", "0.10"}},
        {"trunk diameter", trunks, {trunk_file, 43, cols::trunk_size, 13, "25.0", "35.0", "5.0"}},
        {"trunk height", trunks, {trunk_file, 50, cols::trunk_size, 14, "10.0", "14.0", "2.0"}},
        {"tree density", trunks, {trunk_file, 29, cols::moisture, 10, "0.10", "0.30", "0.10"}},
        {"vegetation temperature",
         whole_stand,
         {"environment.input", 28, cols::environment, 31, "10.0", "30.0", "10.0"}},
        {"diameter of size-averaged trunks",
         size_averaged,
         {trunk_file, 43, cols::trunk_size, 13, "25.0", "35.0", "5.0"}},
        {"height of size-averaged trunks",
         size_averaged,
         {trunk_file, 50, cols::trunk_size, 14, "10.0", "14.0", "2.0"}},
        {"rows of the trunks' permittivity table",
         tabled,
         {trunk_file, 15, cols::moisture, 9, "0.50", "0.50", "0.0"}},
    };
}

// A crown constituent's file: where its quantities stand and two values of each that its model
// takes. Its variables are numbered moisture, dry density, number density, diameter, size.
struct ConstituentFile {
    int k;
    const char* name;
    const char* size_name;
    const char* file;
    const char* table;
    int form_line, form_column;
    int first_variable;
    int moisture_line, dry_density_line, size_line, diameter_line, density_line;
    testing::QuantityColumns size_columns, diameter_columns, density_columns;
    std::array<std::array<const char*, 3>, 5> values;  // moisture, dry density, density, diameter, size
};

constexpr std::array<std::array<const char*, 3>, 5> branch_values{{{"0.50", "0.70", "0.10"},
                                                                   {"0.40", "0.60", "0.10"},
                                                                   {"1.00", "3.00", "1.00"},
                                                                   {"2.00", "4.00", "1.00"},
                                                                   {"1.00", "2.00", "0.50"}}};

ConstituentFile branch_file(int k, const char* name, const char* file, const char* table, int column,
                            int first_variable) {
    return {k,
            name,
            "length",
            file,
            table,
            45,
            column,
            first_variable,
            15,
            22,
            29,
            36,
            43,
            cols::branch_length,
            cols::branch_diameter,
            cols::branch_density,
            branch_values};
}

const std::vector<ConstituentFile> constituent_files{
    branch_file(constituent::br1, "primary branches", "branch_primary.input",
                "dielectric_branch1_table.input", 26, 25),
    branch_file(constituent::br2, "secondary branches", "branch_secondary.input",
                "dielectric_branch2_table.input", 37, 33),
    branch_file(constituent::br3, "3rd-order branches", "branch_3rd.input", "dielectric_branch3_table.input",
                48, 38),
    branch_file(constituent::br4, "4th-order branches", "branch_4th.input", "dielectric_branch4_table.input",
                59, 43),
    branch_file(constituent::br5, "5th-order branches", "branch_5th.input", "dielectric_branch5_table.input",
                70, 48),
    branch_file(constituent::br6, "6th-order branches", "branch_6th.input", "dielectric_branch6_table.input",
                81, 53),
    {constituent::leaf,
     "leaves",
     "thickness",
     "leaf.input",
     "dielectric_leaf_table.input",
     49,
     leaf_form_column,
     15,
     14,
     21,
     28,
     35,
     42,
     cols::leaf_thickness,
     cols::moisture,
     cols::leaf_density,
     {{{"0.60", "0.80", "0.10"},
       {"0.30", "0.50", "0.10"},
       {"500.0", "700.0", "100.0"},
       {"5.00", "7.00", "1.00"},
       {"0.020", "0.040", "0.01"}}}},
    {constituent::needle,
     "needles",
     "length",
     "needle.input",
     "dielectric_needle_table.input",
     49,
     needle_form_column,
     20,
     14,
     21,
     28,
     35,
     42,
     cols::needle_length,
     cols::needle_diameter,
     cols::needle_density,
     {{{"0.60", "0.80", "0.10"},
       {"0.30", "0.50", "0.10"},
       {"10000.0", "30000.0", "10000.0"},
       {"0.100", "0.200", "0.05"},
       {"2.00", "4.00", "1.00"}}}},
};

Sweep sweep_of(const ConstituentFile& c, int n) {
    const std::array<int, 5> lines{c.moisture_line, c.dry_density_line, c.density_line, c.diameter_line,
                                   c.size_line};
    const std::array<testing::QuantityColumns, 5> columns{
        cols::moisture, cols::dry_density, c.density_columns, c.diameter_columns, c.size_columns};
    const auto& v = c.values[static_cast<std::size_t>(n)];
    return {c.file,
            lines[static_cast<std::size_t>(n)],
            columns[static_cast<std::size_t>(n)],
            c.first_variable + n,
            v[0],
            v[1],
            v[2]};
}

// The size-distribution file of a constituent: its name with "_sizes" before ".input".
std::string sizes_file(const ConstituentFile& c) {
    std::string name = c.file;
    return name.insert(name.size() - std::string(".input").size(), "_sizes");
}

// Each crown constituent's inputs, the constituent alone above the soil; then the crown's own.
std::vector<MemoInput> crown_inputs() {
    std::vector<MemoInput> inputs;
    for (const ConstituentFile& c : constituent_files) {
        const char* const quantities[5] = {"moisture", "dry density", "number density", "diameter",
                                           c.size_name};
        const auto alone = [k = c.k] { return with({k}); };
        for (int n = 0; n < 5; ++n)
            inputs.push_back({std::string(quantities[n]) + " of " + c.name, alone, sweep_of(c, n)});
        const auto tabled = [c] {
            Deck deck = with({c.k});
            deck.file("configuration.input").put(c.form_line, c.form_column, c.form_column, "2");
            table_of_three_rows(deck, c.table);
            return deck;
        };
        Sweep rows = sweep_of(c, 0);
        rows.stop = rows.start;
        rows.step = "0.0";
        inputs.push_back({"rows of the permittivity table of " + std::string(c.name), tabled, rows});
        // Log-normal size classes about the swept diameter and size: of one branch class (the
        // classes share the code of size classes), of leaves and of needles.
        if (c.k != constituent::br1 && c.k != constituent::leaf && c.k != constituent::needle) continue;
        const std::string sizes = sizes_file(c);
        const auto log_normal = [sizes](const fs::path& deck) {
            testing::write_sizes(deck, sizes, {"2", "0.300", "", {}});
        };
        for (const int n : {3, 4})
            inputs.push_back(
                {std::string(quantities[n]) + " of log-normal " + c.name, alone, sweep_of(c, n), log_normal});
    }
    // A histogram of primary branches, scaled to the swept diameter.
    inputs.push_back({"diameter of a histogram of primary branches", [] { return with({constituent::br1}); },
                      sweep_of(constituent_files[0], 3),
                      [](const fs::path& deck) {
                          testing::write_sizes(
                              deck, "branch_primary_sizes.input",
                              {"1", "", "", {{"1.000", "1.0000", "1"}, {"3.000", "1.0000", "2"}}});
                      }});
    // The crown's depth, and the stand's tree density and crown depth for a crown given per tree.
    const auto per_tree = [] {
        Deck deck = with({constituent::br1, constituent::leaf});
        deck.file("branch_primary.input").put(43, 84, 84, "1");
        deck.file("leaf.input").put(42, 84, 84, "1");
        return deck;
    };
    const auto crown = [] { return with({constituent::br1, constituent::leaf}); };
    inputs.push_back(
        {"crown height", crown, {trunk_file, 36, cols::crown_height, 12, "8.00", "12.00", "2.00"}});
    inputs.push_back({"crown height, the crown given per tree",
                      per_tree,
                      {trunk_file, 36, cols::crown_height, 12, "8.00", "12.00", "2.00"}});
    inputs.push_back({"tree density, the crown given per tree",
                      per_tree,
                      {trunk_file, 29, cols::moisture, 10, "0.10", "0.30", "0.10"}});
    // The frequency with every permittivity from a table: it changes the wavelength alone.
    const auto tables = [] {
        Deck deck = whole_stand();
        testing::TextFile& config = deck.file("configuration.input");
        for (const int column : form_columns) config.put(45, column, column, "2");
        for (const int column : {leaf_form_column, needle_form_column, 38})
            config.put(49, column, column, "2");
        table_of_three_rows(deck, "dielectric_trunk_table.input");
        table_of_three_rows(deck, "dielectric_ground_table.input");
        for (const ConstituentFile& c : constituent_files) table_of_three_rows(deck, c.table);
        return deck;
    };
    inputs.push_back({"frequency, every permittivity from a table",
                      tables,
                      {"sensor.input", 14, cols::sensor, 2, "1.00", "2.00", "0.50"}});
    return inputs;
}

// Constituents alike in every value but what tells them apart, at two look angles: a memo that
// did not tell them apart would give the second the results of the first.
std::vector<MemoInput> distinct_constituents() {
    const Sweep look_angle{"sensor.input", 21, cols::sensor, 1, "30.00", "50.00", "10.00"};
    const auto alike = [](Deck& deck, const std::string& file, int moisture_line, int dry_density_line) {
        deck.quantity(file, moisture_line, cols::moisture, "0.50", "0.50", "0.0", 0);
        deck.quantity(file, dry_density_line, cols::dry_density, "0.40", "0.40", "0.0", 0);
    };
    return {
        // 2 cm across: a primary branch 1 m long, a leaf 1 cm thick.
        {"a leaf and a branch of the same numbers",
         [alike] {
             Deck deck = with({constituent::br1, constituent::leaf});
             alike(deck, "leaf.input", 14, 21);
             deck.quantity("leaf.input", 35, cols::moisture, "2.00", "2.00", "0.0", 0);
             deck.quantity("leaf.input", 28, cols::leaf_thickness, "1.00", "1.00", "0.0", 0);
             return deck;
         },
         look_angle},
        {"two branch classes of different orientations",
         [] {
             Deck deck = with({constituent::br1, constituent::br2});
             deck.file("branch_secondary.input").put(54, 18, 19, "2");
             return deck;
         },
         look_angle},
    };
}

std::vector<MemoInput> every_input() {
    std::vector<MemoInput> all;
    for (auto part : {ground_inputs(), trunk_inputs(), crown_inputs(), distinct_constituents()})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The result columns of a results.csv row: everything after the term.
std::string results_of(const testing::CsvRow& row) {
    std::string values;
    for (const auto& [column, value] : row) {
        if (column.rfind("sigma0_", 0) == 0 || column.rfind("phase_", 0) == 0)
            values += column + "=" + value + ",";
    }
    return values;
}

// The case's name with every character but letters and digits as '_'.
std::string file_name(const std::string& name) {
    std::string out;
    for (const char ch : name) out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return out;
}

void PrintTo(const MemoInput& c, std::ostream* out) { *out << c.name; }

class MemoInputs : public ::testing::TestWithParam<MemoInput> {};

TEST_P(MemoInputs, ASweepOfTheInputAloneGivesTheFilesOfARunWithoutTheMemo) {
    const MemoInput& c = GetParam();
    fs::path output[2];
    for (const bool remembered : {true, false}) {
        const fs::path root =
            testing::scratch_dir("StageMemoInputs_" + file_name(c.name) + (remembered ? "_on" : "_off"));
        Deck deck = c.stand();
        apply(deck, c.sweep);
        const fs::path dir = deck.write(root);
        if (c.after_writing) c.after_writing(dir);
        const auto run = testing::run_tarven(
            dir, "", remembered ? "--quiet --threads 1" : "--quiet --threads 1 --cache-mb 0");
        ASSERT_EQ(run.status, 0) << run.err;
        output[remembered ? 0 : 1] = root / "output_dir";
    }
    // Three combinations or more, each with records of its own: the input changes what the stages
    // give.
    const std::vector<testing::CsvRow> rows = testing::csv_rows(output[1] / "results.csv");
    ASSERT_EQ(rows.size() % 8, 0u);  // the total and 7 terms of each
    ASSERT_GE(rows.size(), 3u * 8u);
    std::vector<std::string> records(rows.size() / 8);
    for (std::size_t r = 0; r < rows.size(); ++r) records[r / 8] += results_of(rows[r]);
    for (std::size_t n = 1; n < records.size(); ++n)
        EXPECT_NE(records[n - 1], records[n])
            << "combination " << n + 1 << " has the records of the one before";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(output[1])) {
        const std::string file = entry.path().filename().string();
        // A remembered stage prints nothing; the manifest names its deck directory.
        if (file == "console.log" || file == "manifest.json") continue;
        EXPECT_EQ(testing::read_text(output[0] / file), testing::read_text(entry.path())) << file;
        ++files;
    }
    EXPECT_GE(files, 8);
}

std::string case_name(const ::testing::TestParamInfo<MemoInput>& info) { return file_name(info.param.name); }

INSTANTIATE_TEST_SUITE_P(StageMemo, MemoInputs, ::testing::ValuesIn(every_input()), case_name);

}  // namespace
}  // namespace tarven
