// Inputs far outside where the models are meant to work, and results where first-order transfer
// does not hold, warn on standard error; the run goes on and writes its files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::DeckEdit;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ModelValidity, ValueFarOutsideTheModelsWarnsInCheckAndRun) {
    const auto root = testing::scratch_dir("ModelValidity_soil_moisture");
    const auto deck = testing::example_deck(
        root, "bare_soil", {{"ground.input", 23, 18, 23, "0.9500"}, {"ground.input", 23, 43, 48, "0.9500"}});
    const std::string warning =
        "tarven: warning: ground.input:23:18-23: soil moisture: 0.95: far outside where the "
        "models are meant to work, 0 to 0.9 cm3/cm3\n";
    const auto check = testing::run_tarven(deck, "", "--check");
    EXPECT_EQ(check.status, 0);
    EXPECT_TRUE(has(check.err, warning)) << check.err;
    const auto run = testing::run_tarven(deck, "", "--quiet");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(has(run.err, warning)) << run.err;
}

struct StrongCase {
    const char* name;
    std::vector<DeckEdit> edits;
    std::string warning;  // at the end of standard error, or none
};

const StrongCase strong_cases[] = {
    {"the bare-soil example", {}, ""},
    // Geometrical optics of a gently sloping surface (rms slope 0.03) is a strong specular
    // return at normal incidence: at 0 degrees of each frequency.
    {"a smooth surface seen from above",
     {{"ground.input", 78, 18, 19, "1"},
      {"ground.input", 37, 18, 25, "50.000"},
      {"ground.input", 37, 43, 50, "50.000"},
      {"sensor.input", 21, 17, 21, "0.00"}},
     "tarven: warning: sigma0 exceeds +10 dB in 3 combinations (first: combination 1, 23.1 dB, vv direct "
     "ground); "
     "first-order transfer is not valid there\n"},
};

TEST(ModelValidity, SigmaZeroAboveTenDecibelsWarnsOnceAtTheEnd) {
    for (const StrongCase& c : strong_cases) {
        SCOPED_TRACE(c.name);
        const auto root = testing::scratch_dir(std::string("ModelValidity_") + c.name);
        const auto run =
            testing::run_tarven(testing::example_deck(root, "bare_soil", c.edits), "", "--quiet");
        EXPECT_EQ(run.status, 0) << run.err;
        const std::size_t at = run.err.find("tarven: warning: sigma0 exceeds");
        EXPECT_EQ(at == std::string::npos ? "" : run.err.substr(at), c.warning) << run.err;
        EXPECT_TRUE(std::filesystem::exists(root / "output_dir" / "forest_sigma_like.out"));
    }
}

// Values a field can hold but far beyond any stand can make a stage's records overflow single
// precision. The run stops as for an input problem, naming those values and the stage, and
// leaves the program's fault for what no input explains.
TEST(ModelValidity, AStageThatOverflowsOnInputsFarOutsideTheModelsStopsNamingThem) {
    const auto root = testing::scratch_dir("ModelValidity_overflow");
    // 3e36 leaves per m3 (2 implied decimals), 1e6 cm across (4 implied decimals).
    const auto deck = testing::example_deck(root, "forest_stand",
                                            {{"leaf.input", 35, 18, 23, "  1E10"},
                                             {"leaf.input", 35, 43, 48, "  1E10"},
                                             {"leaf.input", 42, 18, 24, "   3E38"},
                                             {"leaf.input", 42, 43, 49, "   3E38"}});
    const std::string crown_stop =
        "tarven: leaf number dens 3e+36 per m3 and leaf diameter 1e+06 cm make the crown extinction overflow "
        "single "
        "precision: far outside where the models are meant to work (the quantities of the stage: crown "
        "height 8 m, "
        "leaf number dens 3e+36 per m3, leaf diameter 1e+06 cm, leaf thickness 0.02 cm, br1 number dens. 0.5 "
        "per "
        "m3,";
    // The CSV and netCDF outputs hold the stand's biomass, formed before the first combination.
    const std::string biomass_stop =
        "tarven: the biomass of the leaves is beyond single precision: number density (per m3) 3e+36, "
        "diameter (cm) "
        "1e+06, leaf thickness (cm) 0.02, dry density (g/cm3) 0.3, crown height (m) 8: far outside what a "
        "stand "
        "holds\n";
    const std::pair<const char*, std::string> cases[] = {
        {"fixed", crown_stop}, {"csv", biomass_stop}, {"netcdf", biomass_stop}};
    for (const auto& [formats, stop] : cases) {
        SCOPED_TRACE(formats);
        const auto run = testing::run_tarven(deck, "", std::string("--quiet --formats ") + formats);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(has(run.err, stop)) << run.err;
        EXPECT_FALSE(has(run.err, "fault of the program")) << run.err;
    }
}

// A correlation length far beyond any surface (1e27 cm) leaves the rough-surface models' direct
// backscatter not finite: --check and the run stop alike on the ground stage as on an input
// problem, naming the quantity, where the run blamed the program at its first record.
TEST(ModelValidity, AGroundThatIsNotFiniteOnInputsFarOutsideTheModelsStopsNamingThem) {
    const std::string stop =
        "tarven: corr. length 1e+27 cm makes the ground's reflection or backscatter overflow single "
        "precision: far outside where the models are meant to work (the quantities of the stage: look angle "
        "20 degrees, frequency 1.25 GHz, soil moisture 0.25 cm3/cm3, rms height 1 cm, corr. length 1e+27 cm, "
        "sand 40 percent, clay 20 percent "
        "and soil temp. 18 degrees C)\n";
    for (const char* model : {"1", "2", "3"}) {  // geometrical optics, physical optics, small perturbation
        SCOPED_TRACE(model);
        const auto root = testing::scratch_dir(std::string("ModelValidity_ground_") + model);
        const auto deck = testing::example_deck(root, "bare_soil",
                                                {{"ground.input", 78, 18, 19, model},
                                                 {"ground.input", 37, 18, 25, "   1.E27"},
                                                 {"ground.input", 37, 43, 50, "   1.E27"}});
        const auto check = testing::run_tarven(deck, "", "--check");
        const auto run = testing::run_tarven(deck, "", "--quiet");
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(has(check.err, stop)) << check.err;
        EXPECT_TRUE(has(run.err, stop)) << run.err;
        EXPECT_FALSE(has(run.err, "fault of the program")) << run.err;
    }
}

// The CSV rows and the cube hold the stand's biomass: a sweep that reaches a combination whose
// biomass lies beyond single precision is refused by --check and by the run before any output
// file is opened, wherever that combination is; without those formats nothing forms it.
TEST(ModelValidity, ABiomassBeyondSinglePrecisionAnywhereInTheSweepIsRefusedByCheckAndTheRun) {
    const std::string stop =
        "tarven: the biomass of the leaves is beyond single precision: number density (per m3) 500, "
        "diameter (cm) 5, leaf thickness (cm) 3e+36, dry density (g/cm3) 0.3, crown height (m) 8: far "
        "outside what a stand holds\n";
    const struct {
        const char* name;
        std::vector<std::string> thickness;  // cm: a single value or the values of a table
        const char* formats;
        int status;
    } cases[] = {
        {"at the first combination", {"3.E36"}, "fixed,csv", 1},
        {"at the second of two values", {"0.02", "3.E36"}, "fixed,csv", 1},
        {"in the cube", {"0.02", "3.E36"}, "netcdf", 1},
        {"in the fixed-format files alone", {"0.02", "3.E36"}, "fixed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = testing::scratch_dir("ModelValidity_biomass");
        testing::Deck deck = testing::Deck::bare_soil();
        deck.with_constituent(1).with_constituent(2).with_constituent(8);
        if (c.thickness.size() == 1) {
            deck.quantity("leaf.input", 28, testing::columns::leaf_thickness, c.thickness[0], c.thickness[0],
                          "0.0", 0);
        } else {
            deck.quantity("leaf.input", 28, testing::columns::leaf_thickness, "0.02", "0.02", "0.0", 1);
            deck.value_block(c.thickness).level(19, 1);
        }
        const auto dir = deck.write(root);
        const std::string formats = std::string(" --formats ") + c.formats;
        const auto check = testing::run_tarven(dir, "", "--check" + formats);
        const auto run = testing::run_tarven(dir, "", "--quiet" + formats);
        EXPECT_EQ(check.status, c.status) << check.err;
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(has(check.err, stop), c.status == 1) << check.err;
        EXPECT_EQ(testing::without_notices(run.err), c.status == 1 ? stop : "") << run.err;
        if (c.status == 1) {
            EXPECT_TRUE(std::filesystem::is_empty(root / "output_dir"));
        }
    }
}

}  // namespace
}  // namespace tarven
