// Values no physics allows are refused through the binary before any output file is opened,
// all of them at once, each on one line naming file, line, columns, quantity and value; values
// outside a model's fitted range warn and the run goes on.
#include <gtest/gtest.h>

#include <functional>

#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

const std::string trunk_file = "trunk_and_gross_canopy.input";

void snow_layer(Deck& d, const std::string& real_part, const std::string& loss) {
    d.file("ground.input").put(14, 48, 48, "1");
    d.quantity("ground.input", 69, cols::snow, "0.3", "0.3", "0.0", 0);
    d.file("dielectric_snow_table.input")
        .put(9, 34, 35, "1")
        .put(11, 20, 26, real_part)
        .put(11, 32, 38, loss);
}

struct RefusedCase {
    const char* name;
    std::function<void(Deck&)> change;
    std::string err;  // the whole of stderr
};

const RefusedCase refused_cases[] = {
    {"look angle of 90",
     [](Deck& d) { d.quantity("sensor.input", 21, cols::sensor, "90.00", "90.00", "0.00", 0); },
     "tarven: sensor.input:21:17-21: look angle: 90: must be from 0 to 90 degrees, 90 excluded\n"},
    {"look angle reached by a range",
     [](Deck& d) { d.quantity("sensor.input", 21, cols::sensor, "60.0", "100.0", "20.0", 0).level(1, 1); },
     "tarven: sensor.input:21:43-47: look angle: 100: must be from 0 to 90 degrees, 90 excluded\n"},
    {"frequency of 0",
     [](Deck& d) { d.quantity("sensor.input", 14, cols::sensor, "0.00", "0.00", "0.00", 0); },
     "tarven: sensor.input:14:17-21: frequency: 0: must be above 0\n"},
    {"negative frequency from the value table",
     [](Deck& d) {
         d.quantity("sensor.input", 14, cols::sensor, "0.00", "0.00", "0.00", 1).value_block({"5.0", "-1.0"});
         d.level(2, 1);
     },
     "tarven: parameter_value_table.input:12:19-27: frequency: -1: must be above 0\n"},
    {"soil moisture above 1",
     [](Deck& d) { d.quantity("ground.input", 23, cols::moisture, "1.5", "1.5", "0.0", 0); },
     "tarven: ground.input:23:18-23: soil moisture: 1.5: must be from 0 to 1\n"},
    {"negative rms height on a rough surface",
     [](Deck& d) { d.quantity("ground.input", 30, cols::rms_height, "-1.0", "-1.0", "0.0", 0); },
     "tarven: ground.input:30:18-24: rms height: -1: must not be negative\n"},
    {"trunk height of 0 with trunks",
     [](Deck& d) {
         d.with_constituent(1);
         d.quantity(trunk_file, 50, cols::trunk_size, "0.0", "0.0", "0.0", 0);
     },
     "tarven: trunk_and_gross_canopy.input:50:18-23: trunk height: 0: must be above 0\n"},
    {"negative tree density",
     [](Deck& d) {
         d.with_constituent(1);
         d.quantity(trunk_file, 29, cols::moisture, "-50.0", "-50.0", "0.0", 0);
     },
     "tarven: trunk_and_gross_canopy.input:29:18-23: tree density: -50: must not be negative\n"},
    {"trunk moisture 1 with dry density 0 in the dry-density model",
     [](Deck& d) {
         d.with_constituent(1);
         d.file("configuration.input").put(45, 14, 14, "1");
         d.quantity(trunk_file, 15, cols::moisture, "1.0", "1.0", "0.0", 0);
         d.quantity(trunk_file, 22, cols::dry_density, "0.0", "0.0", "0.0", 0);
     },
     "tarven: trunk_and_gross_canopy.input:15:18-48: trunk moisture: 1: a moisture of 1 with a dry density "
     "of 0 "
     "has no volumetric moisture\n"},
    {"branch moisture above 1",
     [](Deck& d) {
         d.with_constituent(2);
         d.quantity("branch_primary.input", 15, cols::moisture, "1.2", "1.2", "0.0", 0);
     },
     "tarven: branch_primary.input:15:18-23: br1 moisture: 1.2: must be from 0 to 1\n"},
    {"vegetation temperature below absolute zero",
     [](Deck& d) {
         d.with_constituent(1);
         d.quantity("environment.input", 28, cols::environment, "-300.", "-300.", "0.0", 0);
     },
     "tarven: environment.input:28:17-21: vegetation temp.: -300: must be above absolute zero, -273.15 "
     "degrees "
     "C\n"},
    {"snow layer over ice",
     [](Deck& d) {
         d.file("ground.input").put(14, 25, 25, "3");
         snow_layer(d, "1.6", "0.005");
     },
     "tarven: ground.input:14:48: snow layer: 1: a snow layer needs soil or standing water beneath it, not "
     "ice\n"
     // and the deck's geometrical optics, which the ground stage would stop on over ice
     "tarven: ground.input:78:18-19: surface model code: 1: must be 0 (specular) over ice\n"},
    {"snow permittivity below 1", [](Deck& d) { snow_layer(d, "0.0", "0.005"); },
     "tarven: dielectric_snow_table.input:11:20-26: permittivity: 0: the real part of a passive medium's "
     "permittivity is at least 1\n"},
    {"every problem at once, in variable order",
     [](Deck& d) {
         d.quantity("sensor.input", 14, cols::sensor, "0.00", "0.00", "0.00", 0);
         d.quantity("sensor.input", 21, cols::sensor, "95.00", "95.00", "0.00", 0);
         d.quantity("ground.input", 23, cols::moisture, "-0.1", "-0.1", "0.0", 0);
     },
     "tarven: sensor.input:21:17-21: look angle: 95: must be from 0 to 90 degrees, 90 excluded\n"
     "tarven: sensor.input:14:17-21: frequency: 0: must be above 0\n"
     "tarven: ground.input:23:18-23: soil moisture: -0.1: must be from 0 to 1\n"},
};

TEST(DeckValues, ImpossibleValuesAreRefusedBeforeAnyOutput) {
    for (const RefusedCase& c : refused_cases) {
        SCOPED_TRACE(c.name);
        Deck deck = Deck::bare_soil();
        c.change(deck);
        const auto root = testing::scratch_dir(std::string("DeckValues_") + c.name);
        const auto run = testing::run_tarven(deck.write(root));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(std::filesystem::is_empty(root / "output_dir"));
    }
}

TEST(DeckValues, ValuesInsidePhysicsRunAsBefore) {
    // The edges of the allowed ranges, and a quantity of an absent part of the stand.
    Deck deck = Deck::bare_soil();
    deck.quantity("sensor.input", 21, cols::sensor, "0.00", "89.90", "89.90", 0).level(1, 1);
    deck.quantity("ground.input", 23, cols::moisture, "0.0", "1.0", "1.0", 0).level(3, 2);
    deck.quantity(trunk_file, 50, cols::trunk_size, "0.0", "0.0", "0.0", 0);  // no trunks
    const auto run = testing::run_tarven(deck.write(testing::scratch_dir("DeckValues_edges")));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::without_notices(run.err), "");
}

// A model taken so far outside its values that its permittivity is not finite stops the run
// with the medium and its inputs, before any series or output sees it.
TEST(DeckValues, PermittivityThatIsNotFiniteStopsWithItsInputs) {
    Deck deck = Deck::bare_soil();
    deck.with_constituent(1);
    deck.quantity("environment.input", 28, cols::environment, "1E30", "1E30", "0.0", 0);
    const auto run = testing::run_tarven(deck.write(testing::scratch_dir("DeckValues_nan_permittivity")));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tarven: the permittivity of the trunks is not finite ("), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(") at 5 GHz, vegetation temperature 1e+29 C, moisture 0.5, dry density 0.4\n"),
              std::string::npos)
        << run.err;
}

TEST(DeckValues, FrequencyOutsideTheSoilModelWarnsOnceAndRuns) {
    Deck deck = Deck::bare_soil();
    deck.quantity("sensor.input", 14, cols::sensor, "1.00", "25.00", "8.00", 0).level(2, 1);
    const auto root = testing::scratch_dir("DeckValues_soil_range");
    const auto run = testing::run_tarven(deck.write(root));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.err.substr(0, run.err.find("tarven: run of ")),
        "tarven: warning: sensor.input:14:17-21: frequency: 1: the soil permittivity model is fitted "
        "from 1.4 to 18 GHz and uses its edge coefficients outside; 2 of 4 values lie outside, the first "
        "1 and the last 25\n");
    EXPECT_FALSE(std::filesystem::is_empty(root / "output_dir"));

    // Standing water has no soil model to warn about.
    deck.file("ground.input").put(14, 25, 25, "2");
    const auto water = testing::run_tarven(deck.write(testing::scratch_dir("DeckValues_water_range")));
    EXPECT_EQ(testing::without_notices(water.err), "");
}

}  // namespace
}  // namespace tarven
