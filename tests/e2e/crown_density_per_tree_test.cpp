// Crown number densities given per tree: the crown holds number per tree x tree density / crown
// height per cubic metre, so that it grows with the stand; the same crown given per tree writes
// the files of the deck that gives it per cubic metre.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/csv_rows.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;
using testing::overwrite;

const fs::path golden_dir = fs::path(TARVEN_FIXTURES_DIR) / "golden" / "forest_stand";

// forest_stand's crown given per tree: 40 primary and 400 secondary branches and 40,000 leaves a
// tree, which at 0.1 trees per m2 under its 8 m crown are its 0.5, 5 and 500 per cubic metre.
std::vector<testing::DeckEdit> crown_per_tree() {
    return {
        overwrite("branch_primary.input", 43, 18, " 40.0000"),
        overwrite("branch_primary.input", 43, 43, " 40.0000"),
        overwrite("branch_primary.input", 43, 84, "1"),
        overwrite("branch_secondary.input", 43, 18, "400.0000"),
        overwrite("branch_secondary.input", 43, 43, "400.0000"),
        overwrite("branch_secondary.input", 43, 84, "1"),
        overwrite("leaf.input", 42, 18, "40000.0"),
        overwrite("leaf.input", 42, 43, "40000.0"),
        overwrite("leaf.input", 42, 84, "1"),
    };
}

// The tree density from 0.1 to 0.2 per m2 in steps of 0.1, the innermost loop (so that nothing
// else changes when it steps), the look angle and the frequency outside it.
std::vector<testing::DeckEdit> tree_density_sweep() {
    return {overwrite("trunk_and_gross_canopy.input", 29, 43, "0.2000"),
            overwrite("trunk_and_gross_canopy.input", 29, 68, "0.1000"),
            overwrite("parameter_nesting.input", 14, 23, "  2"),
            overwrite("parameter_nesting.input", 15, 23, "  3"),
            overwrite("parameter_nesting.input", 23, 23, "  1")};
}

std::vector<testing::DeckEdit> joined(std::vector<testing::DeckEdit> a,
                                      const std::vector<testing::DeckEdit>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using testing::csv_rows;
double number(const testing::CsvRow& row, const std::string& column) {
    return testing::csv_number(row, column);
}

TEST(CrownDensityPerTree, TheSameCrownPerTreeWritesTheFilesOfTheDeckPerCubicMetre) {
    const fs::path root = testing::scratch_dir("CrownDensityPerTree_same_crown");
    const fs::path deck = testing::example_deck(root, "forest_stand", crown_per_tree());
    const auto run = testing::run_tarven(deck, "", "--quiet");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& entry : fs::directory_iterator(golden_dir)) {
        EXPECT_EQ(testing::read_text(root / "output_dir" / entry.path().filename()),
                  testing::read_text(entry.path()))
            << entry.path().filename();
    }
    // The biomass of the primary branches: their number per m2 of ground (40 a tree x 0.1 trees
    // per m2) times the volume of one (1.5 m of 4 cm diameter) times their dry density, 450 kg/m3;
    // 1 kg/m2 is 10 t/ha.
    const auto layers = csv_rows(root / "output_dir" / "layers.csv");
    ASSERT_FALSE(layers.empty());
    const double primary = 40 * 0.1 * (M_PI * 0.04 * 0.04 / 4 * 1.5) * 450 * 10;  // t/ha
    EXPECT_NEAR(number(layers[0], "biomass_branch1_t_ha"), primary, 1e-5 * primary);
}

// A sweep of the tree density: the crown given per tree grows with it (its extinction and its
// biomass are linear in the number of branches and leaves), the crown per cubic metre stays.
TEST(CrownDensityPerTree, ATreeDensitySweepChangesTheCrownGivenPerTreeOnly) {
    const struct {
        const char* name;
        bool per_tree;
        double crown_ratio;  // of the crown's extinction and biomass at 0.2 trees per m2 to 0.1
    } cases[] = {{"per_tree", true, 2.0}, {"per_m3", false, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = testing::scratch_dir(std::string("CrownDensityPerTree_sweep_") + c.name);
        const fs::path deck = testing::example_deck(
            root, "forest_stand",
            c.per_tree ? joined(crown_per_tree(), tree_density_sweep()) : tree_density_sweep());
        const auto check = testing::run_tarven(deck, "", "--check");
        ASSERT_EQ(check.status, 0) << check.err;
        const std::string note =
            c.per_tree ? "  note: tree density also sets the number per cubic metre of crown of the primary "
                         "branches, leaves and secondary branches (given per tree)\n"
                       : "  note: tree density leaves the primary branches, leaves and secondary branches as "
                         "they are: their number densities are per cubic metre of crown (1 in column 84 of "
                         "their density lines gives them per tree)\n";
        EXPECT_NE(check.out.find(note), std::string::npos) << check.out;

        // On one thread every stage reuses the records of the combination before; on several a
        // block's first combination computes them again.
        const auto run = testing::run_tarven(deck, "", "--quiet --threads 1");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string one_thread = testing::read_text(root / "output_dir" / "layers.csv");
        ASSERT_EQ(testing::run_tarven(deck, "", "--quiet --threads 4").status, 0);
        EXPECT_EQ(testing::read_text(root / "output_dir" / "layers.csv"), one_thread);
        const auto layers = csv_rows(root / "output_dir" / "layers.csv");
        ASSERT_EQ(layers.size(), 30u);
        const std::string density_column =
            c.per_tree ? "branch1_density_per_tree" : "branch1_density_per_m3";  // not swept: no column
        EXPECT_EQ(layers[0].count(density_column), 0u);
        for (std::size_t n = 0; n < 30; n += 2) {
            const auto &sparse = layers[n], &dense = layers[n + 1];
            ASSERT_EQ(sparse.at("look_angle_deg"), dense.at("look_angle_deg"));
            ASSERT_EQ(number(sparse, "tree_density_per_m2"), 0.1);
            ASSERT_EQ(number(dense, "tree_density_per_m2"), 0.2);
            for (const char* column : {"crown_extinction_v_up_np_per_m", "crown_extinction_h_down_np_per_m",
                                       "biomass_branch1_t_ha", "biomass_leaves_t_ha"}) {
                EXPECT_NEAR(number(dense, column) / number(sparse, column), c.crown_ratio, 1e-5) << column;
            }
            EXPECT_NEAR(number(dense, "biomass_trunks_t_ha") / number(sparse, "biomass_trunks_t_ha"), 2.0,
                        1e-6);
        }
    }
}

TEST(CrownDensityPerTree, ACrownPerTreeNeedsAUnitCodeOf0Or1AndACrownOfSomeHeight) {
    const struct {
        const char* name;
        std::vector<testing::DeckEdit> edits;
        const char* message;
    } cases[] = {
        {"unit code 2",
         {overwrite("branch_primary.input", 43, 84, "2")},
         "tarven: branch_primary.input:43:84: primary branches density unit code: 2: must be 0 (per cubic "
         "metre "
         "of crown) or 1 (per tree)\n"},
        {"no crown height",
         joined(crown_per_tree(), {overwrite("trunk_and_gross_canopy.input", 36, 18, " 0.0000"),
                                   overwrite("trunk_and_gross_canopy.input", 36, 43, " 0.0000")}),
         "tarven: trunk_and_gross_canopy.input:36:18-24: crown height: 0: must be above 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = testing::scratch_dir("CrownDensityPerTree_refused");
        const fs::path deck = testing::example_deck(root, "forest_stand", c.edits);
        for (const char* arguments : {"--quiet", "--check"}) {
            const auto run = testing::run_tarven(deck, "", arguments);
            EXPECT_EQ(run.status, 1) << arguments;
            EXPECT_NE(testing::without_notices(run.err).find(c.message), std::string::npos) << run.err;
        }
        EXPECT_FALSE(fs::exists(root / "output_dir" / "forest_sigma_like.out"));
    }
}

// A number of leaves per tree is named and bounded per tree: a large broadleaf's two million
// leaves is no finding (per m3 it would be far beyond where the models are meant to work), twenty
// million is, against the bound per tree; the CSV column of a sweep says per tree.
TEST(CrownDensityPerTree, ANumberPerTreeIsNamedAndBoundedPerTree) {
    const struct {
        const char* name;
        const char* start;
        const char* stop;
        const char* step;
        const char* warning;  // empty: none about the leaves
    } cases[] = {
        {"a large broadleaf", "1.000e6", "2.000e6", "1.000e6", ""},
        {"beyond any tree", "1.000e7", "2.000e7", "1.000e7",
         "tarven: warning: leaf.input:42:43-49: leaf number dens: 2e+07: far outside where the models are "
         "meant to work, 0 to 10000000 per tree"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = testing::scratch_dir("CrownDensityPerTree_bounds");
        const fs::path deck = testing::example_deck(
            root, "forest_stand",
            joined(crown_per_tree(),
                   {overwrite("leaf.input", 42, 18, c.start), overwrite("leaf.input", 42, 43, c.stop),
                    overwrite("leaf.input", 42, 68, c.step),
                    overwrite("parameter_nesting.input", 30, 23, "  3")}));
        const auto check = testing::run_tarven(deck, "", "--check");
        ASSERT_EQ(check.status, 0) << check.err;
        if (*c.warning == '\0') {
            EXPECT_EQ(check.err.find("leaf number dens"), std::string::npos) << check.err;
        } else {
            EXPECT_NE(check.err.find(c.warning), std::string::npos) << check.err;
        }
    }
    const fs::path root = testing::scratch_dir("CrownDensityPerTree_column");
    const fs::path deck = testing::example_deck(
        root, "forest_stand",
        joined(crown_per_tree(),
               {overwrite("leaf.input", 42, 43, "80000.0"), overwrite("leaf.input", 42, 68, "40000.0"),
                overwrite("parameter_nesting.input", 30, 23, "  3")}));
    ASSERT_EQ(testing::run_tarven(deck, "", "--quiet").status, 0);
    const auto results = csv_rows(root / "output_dir" / "results.csv");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().count("leaf_density_per_m3"), 0u);
    EXPECT_EQ(number(results.front(), "leaf_density_per_tree"), 40000.0);
    EXPECT_EQ(number(results.back(), "leaf_density_per_tree"), 80000.0);
}

}  // namespace
}  // namespace tarven
