// Size distributions of crown constituents, through the binary: one class is the single size bit
// for bit, two classes are the density-weighted sum of their single sizes, a histogram is scaled
// to the deck's diameter and size, a log-normal's biomass follows its moments and approaches the
// single size as its spread vanishes, a class the model refuses is named, and the memo changes no
// file of a sweep of the diameter.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/crown_sizes_file.hpp"
#include "support/csv_rows.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;
using testing::overwrite;
using testing::SizesFile;

const fs::path golden_dir = fs::path(TARVEN_FIXTURES_DIR) / "golden" / "forest_stand";

fs::path output_of(const fs::path& deck) { return deck.parent_path() / "output_dir"; }

// Runs the deck; the run must succeed.
void run_ok(const fs::path& deck, const std::string& options = "--quiet") {
    const auto run = testing::run_tarven(deck, "", options);
    ASSERT_EQ(run.status, 0) << run.err;
}

// Every output file but the manifest (which names its deck directory), byte for byte.
void expect_same_outputs(const fs::path& expected, const fs::path& actual, bool with_console = true) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(expected)) {
        const std::string file = entry.path().filename().string();
        if (file == "manifest.json" || (!with_console && file == "console.log")) continue;
        EXPECT_EQ(testing::read_text(actual / file), testing::read_text(entry.path())) << file;
        ++files;
    }
    EXPECT_GE(files, 13);
}

using testing::csv_rows;
double number(const testing::CsvRow& row, const std::string& column) {
    return testing::csv_number(row, column);
}

const std::vector<std::string> crown_extinction_columns{
    "crown_extinction_v_up_np_per_m", "crown_extinction_h_up_np_per_m", "crown_extinction_v_down_np_per_m",
    "crown_extinction_h_down_np_per_m"};

// The numbers of the matrix rows of a layer-matrix file (lines of 16 or 20 numbers after an
// optional look angle), in file order.
std::vector<std::vector<double>> matrix_rows(const fs::path& file, std::size_t numbers) {
    std::vector<std::vector<double>> rows;
    for (const std::string& line : testing::read_lines(file)) {
        std::istringstream in(line);
        std::vector<double> values;
        for (std::string word; in >> word;) {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            if (end != word.c_str() + word.size()) {
                values.clear();
                break;
            }
            values.push_back(v);
        }
        if (values.size() == numbers + 1) values.erase(values.begin());  // its look angle
        if (values.size() == numbers) rows.push_back(values);
    }
    return rows;
}

// forest_stand with its primary branches alone in the crown (no secondary branches, no leaves),
// their diameter, length and number density as given.
fs::path primary_only(const std::string& name, const std::string& diameter, const std::string& length,
                      const std::string& density) {
    return testing::example_deck(
        testing::scratch_dir("CrownSizes_" + name), "forest_stand",
        {overwrite("configuration.input", 29, 33, "0"), overwrite("configuration.input", 32, 11, "0"),
         overwrite("branch_primary.input", 36, 18, diameter),
         overwrite("branch_primary.input", 36, 43, diameter),
         overwrite("branch_primary.input", 29, 18, length), overwrite("branch_primary.input", 29, 43, length),
         overwrite("branch_primary.input", 43, 18, density),
         overwrite("branch_primary.input", 43, 43, density)});
}

// One class of any diameter and size stands for the deck's single size: the files of the example
// (its goldens), its CSV and its console text, bit for bit.
TEST(CrownSizes, OneClassGivesTheSingleSizeBitForBit) {
    const fs::path plain =
        testing::example_deck(testing::scratch_dir("CrownSizes_plain"), "forest_stand", {});
    const fs::path sized = testing::example_deck(testing::scratch_dir("CrownSizes_one"), "forest_stand", {});
    testing::write_sizes(sized, "branch_primary_sizes.input", {"1", "", "", {{"4.000", "1.5000", "1"}}});
    testing::write_sizes(sized, "leaf_sizes.input", {"1", "", "", {{"3.000", "0.0100", "7"}}});
    run_ok(plain);
    run_ok(sized);
    for (const auto& entry : fs::directory_iterator(golden_dir)) {
        const std::string file = entry.path().filename().string();
        EXPECT_EQ(testing::read_text(output_of(sized) / file), testing::read_text(entry.path())) << file;
    }
    expect_same_outputs(output_of(plain), output_of(sized));
}

// Scattering and extinction are linear in number density: two classes of weights 1 and 3 are
// the run of the first at a quarter of the density plus that of the second at three quarters.
TEST(CrownSizes, TwoClassesAreTheDensityWeightedSumOfTheirSingleSizes) {
    // Classes of 1 cm x 0.5 m and 3 cm x 1.5 m; their means 2.5 cm and 1.25 m are the deck's.
    const fs::path mixed = primary_only("mixed", " 2.500", " 1.25", "  0.5000");
    testing::write_sizes(mixed, "branch_primary_sizes.input",
                         {"1", "", "", {{"1.000", "0.5000", "1"}, {"3.000", "1.5000", "3"}}});
    const fs::path first = primary_only("first", " 1.000", " 0.50", "  0.1250");
    const fs::path second = primary_only("second", " 3.000", " 1.50", "  0.3750");
    for (const fs::path& deck : {mixed, first, second}) run_ok(deck);

    // Printed to 4 digits: each of the three off by at most half a unit of its last digit, the sum
    // by the rounding of single precision besides.
    const auto half_unit = [](double v) {
        return v == 0.0 ? 0.0 : 0.5 * std::pow(10.0, std::floor(std::log10(std::abs(v))) - 3.0);
    };
    const auto expect_sum = [&](const std::string& file, std::size_t numbers, std::size_t crown_numbers) {
        const auto h = matrix_rows(output_of(mixed) / file, numbers);
        const auto a = matrix_rows(output_of(first) / file, numbers);
        const auto b = matrix_rows(output_of(second) / file, numbers);
        ASSERT_EQ(h.size(), a.size());
        ASSERT_EQ(h.size(), b.size());
        ASSERT_GE(h.size(), 60u) << file;
        const std::size_t from = numbers == 16 ? 8 : 0;  // kappa: the crown's 8 after the trunk's
        for (std::size_t r = 0; r < h.size(); ++r) {
            for (std::size_t n = from; n < from + crown_numbers; ++n) {
                const double tolerance = half_unit(h[r][n]) + half_unit(a[r][n]) + half_unit(b[r][n]) +
                                         1.0e-6 * (std::abs(a[r][n]) + std::abs(b[r][n]));
                EXPECT_NEAR(h[r][n], a[r][n] + b[r][n], tolerance) << file << " row " << r << " number " << n;
            }
        }
    };
    expect_sum("forest_kappa_mats.out", 16, 8);
    expect_sum("forest_phase_mats.out", 20, 16);  // the four crown terms, not the trunk's

    const auto h = csv_rows(output_of(mixed) / "layers.csv");
    const auto a = csv_rows(output_of(first) / "layers.csv");
    const auto b = csv_rows(output_of(second) / "layers.csv");
    ASSERT_EQ(h.size(), 15u);
    for (std::size_t r = 0; r < h.size(); ++r) {
        for (const std::string& column : crown_extinction_columns) {
            const double sum = number(a[r], column) + number(b[r], column);
            EXPECT_NEAR(number(h[r], column), sum, 1.0e-6 * sum) << column << " row " << r;
        }
        const double biomass = number(a[r], "biomass_branch1_t_ha") + number(b[r], "biomass_branch1_t_ha");
        EXPECT_NEAR(number(h[r], "biomass_branch1_t_ha"), biomass, 1.0e-6 * biomass);
    }
}

// The deck's diameter and size are the histogram's number-weighted means: classes of 1 and 3 cm
// (0.5 and 1.5 m) under a deck of 5 cm and 2.5 m are classes of 2 and 6 cm (1 and 3 m).
TEST(CrownSizes, AHistogramIsScaledToTheDecksDiameterAndSize) {
    const fs::path relative = primary_only("relative", " 5.000", " 2.50", "  0.5000");
    testing::write_sizes(relative, "branch_primary_sizes.input",
                         {"1", "", "", {{"1.000", "0.5000", "1"}, {"3.000", "1.5000", "3"}}});
    const fs::path written = primary_only("written", " 5.000", " 2.50", "  0.5000");
    testing::write_sizes(written, "branch_primary_sizes.input",
                         {"1", "", "", {{"2.", "1.", "1"}, {"6.", "3.", "3"}}});
    run_ok(relative);
    run_ok(written);
    expect_same_outputs(output_of(written), output_of(relative));
    const auto check = testing::run_tarven(relative, "", "--check");
    EXPECT_NE(
        check.out.find("primary branches: size classes from branch_primary_sizes.input, a histogram of 2 "
                       "classes of mean diameter 2.5 cm"),
        std::string::npos)
        << check.out;
}

// A log-normal diameter of median d and sigma s: a branch (d^2 x length, length in proportion to
// d) holds exp(9 s^2 / 2) times the biomass of the median branch, a leaf (d^2 x its thickness)
// exp(2 s^2) times; a vanishing spread gives the single size's scattering.
TEST(CrownSizes, ALogNormalFollowsItsMomentsAndApproachesTheSingleSize) {
    const fs::path plain =
        testing::example_deck(testing::scratch_dir("CrownSizes_ln_plain"), "forest_stand", {});
    const fs::path spread =
        testing::example_deck(testing::scratch_dir("CrownSizes_ln_spread"), "forest_stand", {});
    const fs::path narrow =
        testing::example_deck(testing::scratch_dir("CrownSizes_ln_narrow"), "forest_stand", {});
    testing::write_sizes(spread, "branch_primary_sizes.input", {"2", "0.300", "", {}});
    testing::write_sizes(spread, "leaf_sizes.input", {"2", "0.300", "", {}});
    testing::write_sizes(narrow, "branch_primary_sizes.input", {"2", "0.001", "", {}});
    testing::write_sizes(narrow, "leaf_sizes.input", {"2", "0.001", "", {}});
    for (const fs::path& deck : {plain, spread, narrow}) run_ok(deck);
    const auto p = csv_rows(output_of(plain) / "layers.csv");
    const auto s = csv_rows(output_of(spread) / "layers.csv");
    const auto n = csv_rows(output_of(narrow) / "layers.csv");
    ASSERT_EQ(p.size(), 15u);
    const double sigma2 = 0.3 * 0.3;
    for (std::size_t r = 0; r < p.size(); ++r) {
        const double branch = number(p[r], "biomass_branch1_t_ha") * std::exp(4.5 * sigma2);
        EXPECT_NEAR(number(s[r], "biomass_branch1_t_ha"), branch, 2.0e-6 * branch);
        const double leaves = number(p[r], "biomass_leaves_t_ha") * std::exp(2.0 * sigma2);
        EXPECT_NEAR(number(s[r], "biomass_leaves_t_ha"), leaves, 2.0e-6 * leaves);
        EXPECT_EQ(s[r].at("biomass_branch2_t_ha"), p[r].at("biomass_branch2_t_ha"));
        for (const std::string& column : crown_extinction_columns) {
            const double single = number(p[r], column);
            EXPECT_NEAR(number(n[r], column), single, 1.0e-4 * single) << column << " row " << r;
            EXPECT_GT(std::abs(number(s[r], column) - single), 1.0e-3 * single) << column << " row " << r;
        }
    }
}

// A class the model cannot take stops the run naming the constituent and the class.
TEST(CrownSizes, AClassTheModelRefusesIsNamed) {
    // The second leaf class, 0.01 cm across before scaling, is no thinner than its 0.02 cm.
    const fs::path deck =
        testing::example_deck(testing::scratch_dir("CrownSizes_refused"), "forest_stand", {});
    testing::write_sizes(deck, "leaf_sizes.input",
                         {"1", "", "", {{"5.000", "0.0200", "1"}, {"0.010", "0.0200", "1"}}});
    const auto run = testing::run_tarven(deck, "", "--quiet");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tarven: leaf.input:28: leaf thickness (cm): 0.02: the Rayleigh disc needs a leaf "
                           "thinner than its diameter (diameter 0.01996008 cm, size class 2 of 2 of "
                           "leaf_sizes.input)"),
              std::string::npos)
        << run.err;
}

// A sweep of the primary branches' diameter (2 and 4 cm, the innermost loop, at the first
// frequency) with a histogram of primary branches whose class of 2 cm at a diameter of 2 cm is
// remembered for the class of 2 cm at 4 cm, and log-normal leaves: the memo and three threads
// give the files of one thread without the memo.
TEST(CrownSizes, TheMemoChangesNoFileOfASweepOfTheDiameter) {
    const auto deck = [](const std::string& name) {
        const fs::path d =
            testing::example_deck(testing::scratch_dir("CrownSizes_memo_" + name), "forest_stand",
                                  {overwrite("branch_primary.input", 36, 18, " 2.000"),
                                   overwrite("branch_primary.input", 36, 43, " 4.000"),
                                   overwrite("branch_primary.input", 36, 68, " 2.000"),
                                   overwrite("parameter_nesting.input", 14, 23, "  2"),
                                   overwrite("parameter_nesting.input", 15, 23, "  0"),
                                   overwrite("parameter_nesting.input", 41, 23, "  1")});
        testing::write_sizes(
            d, "branch_primary_sizes.input",
            {"1", "", "", {{"1.000", "1.5000", "1"}, {"2.000", "1.5000", "1"}, {"3.000", "1.5000", "1"}}});
        testing::write_sizes(d, "leaf_sizes.input", {"2", "0.300", "", {}});
        return d;
    };
    const fs::path with = deck("on"), without = deck("off");
    run_ok(with, "--quiet --threads 3");
    run_ok(without, "--quiet --threads 1 --cache-mb 0");
    expect_same_outputs(output_of(without), output_of(with), false);
    // A remembered class prints nothing: the memo was used.
    const auto classes_computed = [](const fs::path& deck) {
        return testing::count_of(testing::read_text(output_of(deck) / "console.log"),
                                 "Primary branch, resonant");
    };
    EXPECT_EQ(classes_computed(without), 30);
    EXPECT_LT(classes_computed(with), 30);
    EXPECT_EQ(csv_rows(output_of(with) / "layers.csv").size(), 10u);
}

}  // namespace
}  // namespace tarven
