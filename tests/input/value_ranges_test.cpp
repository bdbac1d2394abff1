// The fitted range of the soil permittivity model, 1.4 to 18 GHz: its edges are inside, and a
// frequency outside warns once for the quantity, at its first value outside, however many of its
// values lie outside; where several do, the warning counts them and names the last. So does a
// value far outside where the models are meant to work, for a quantity the run uses; the bundled
// decks have none. The checks of the soil's texture, bulk density and moisture against the soil
// models follow.
#include "input/value_ranges.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/readers.hpp"
#include "records/configuration.hpp"
#include "support/deck.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

const std::string outside =
    ": the soil permittivity model is fitted from 1.4 to 18 GHz and uses its edge coefficients outside";

struct SoilRangeCase {
    const char* name;
    std::function<void(Deck&)> frequency;
    std::vector<std::string> warnings;
};

void single(Deck& d, const std::string& ghz) {
    d.quantity("sensor.input", 14, cols::sensor, ghz, ghz, "0.00", 0);
}

void tabled(Deck& d, const std::vector<std::string>& ghz) {
    d.quantity("sensor.input", 14, cols::sensor, "", "", "", 1).value_block(ghz).level(2, 1);
}

const SoilRangeCase soil_range_cases[] = {
    {"lower edge", [](Deck& d) { single(d, "1.40"); }, {}},
    {"upper edge", [](Deck& d) { single(d, "18.00"); }, {}},
    {"both edges from the value table",
     [](Deck& d) {
         tabled(d, {"1.4", "18.0"});
     },
     {}},
    {"just below", [](Deck& d) { single(d, "1.39"); }, {"sensor.input:14:17-21: frequency: 1.39" + outside}},
    {"just above",
     [](Deck& d) { single(d, "18.01"); },
     {"sensor.input:14:17-21: frequency: 18.01" + outside}},
    {"every value of a range below",
     [](Deck& d) { d.quantity("sensor.input", 14, cols::sensor, "1.00", "1.30", "0.10", 0).level(2, 1); },
     {"sensor.input:14:17-21: frequency: 1" + outside +
      "; 4 of 4 values lie outside, the first 1 and the last 1.3"}},
    {"a range over both edges",
     [](Deck& d) { d.quantity("sensor.input", 14, cols::sensor, "1.00", "25.00", "8.00", 0).level(2, 1); },
     {"sensor.input:14:17-21: frequency: 1" + outside +
      "; 2 of 4 values lie outside, the first 1 and the last 25"}},
    {"table values on both sides",
     [](Deck& d) {
         tabled(d, {"5.0", "20.0", "1.0", "30.0"});
     },
     {"parameter_value_table.input:12:19-27: frequency: 20" + outside +
      "; 3 of 4 values lie outside, the first 20 and the last 30"}},
};

TEST(SoilModelRange, EdgesAreInsideAndAQuantityOutsideWarnsOnce) {
    for (const SoilRangeCase& c : soil_range_cases) {
        SCOPED_TRACE(c.name);
        Deck deck = Deck::bare_soil();
        c.frequency(deck);
        auto records = std::make_unique<Records>();
        read_input(deck.write(testing::scratch_dir(std::string("SoilModelRange_") + c.name)), *records);
        const DeckValueProblems problems =
            deck_value_problems(records->config, records->registry, records->sweep.i_nest);
        EXPECT_EQ(problems.errors, std::vector<std::string>{});
        EXPECT_EQ(problems.warnings, c.warnings);
    }
}

const std::string far_outside = ": far outside where the models are meant to work, ";

struct PlausibleCase {
    const char* name;
    std::function<void(Deck&)> change;
    std::vector<std::string> warnings;
};

void needles(Deck& d) { d.with_constituent(constituent::needle); }

const PlausibleCase plausible_cases[] = {
    {"needle number density of 1e20",
     [](Deck& d) {
         needles(d);
         d.quantity("needle.input", 42, cols::needle_density, "1.0E20", "1.0E20", "0.0", 0);
     },
     {"needle.input:42:18-25: ndl number dens.: 1e+20" + far_outside + "0 to 1000000 per m3"}},
    {"needle diameter of 999 cm",
     [](Deck& d) {
         needles(d);
         d.quantity("needle.input", 35, cols::needle_diameter, "999.0", "999.0", "0.0", 0);
     },
     {"needle.input:35:18-22: ndl diameter: 999" + far_outside + "0.01 to 1 cm"}},
    {"dry density of 99 g/cm3 in the dry-density model",
     [](Deck& d) {
         needles(d);
         d.file("configuration.input").put(49, 26, 26, "1");
         d.quantity("needle.input", 21, cols::dry_density, "99.0", "99.0", "0.0", 0);
     },
     {"needle.input:21:17-22: ndl dry density: 99" + far_outside + "0.05 to 2 g/cm3"}},
    {"a dry density that the moisture model does not read",
     [](Deck& d) {
         needles(d);
         d.quantity("needle.input", 21, cols::dry_density, "99.0", "99.0", "0.0", 0);
     },
     {}},
    {"a range, at its first value outside",
     [](Deck& d) {
         d.quantity("trunk_and_gross_canopy.input", 29, cols::moisture, "1.0", "51.0", "10.0", 0)
             .level(10, 1);
     },
     {"trunk_and_gross_canopy.input:29:43-48: tree density: 21 (value 3 of the range 1.0 to 51.0 by 10.0)" +
      far_outside + "0 to 20 trees/m2; 4 of 6 values lie outside, the first 21 and the last 51"}},
    // Repeated additions of .033 give 0.93299997 as the second value: the message gives the
    // decimal the range means and the range as written, with the value computed beside.
    {"a range value that the additions of its step drift from",
     [](Deck& d) { d.quantity("ground.input", 23, cols::moisture, ".9", ".999", ".033", 0).level(3, 1); },
     {"ground.input:23:43-48: soil moisture: 0.933 (value 2 of the range .9 to .999 by .033, computed as "
      "0.93299997)" +
      far_outside + "0 to 0.9 cm3/cm3; 3 of 4 values lie outside, the first 0.933 and the last 0.999"}},
    // Too long to walk: the range is cut by bisection where it leaves the bounds, either way.
    {"a rising range of two million values",
     [](Deck& d) {
         d.quantity("ground.input", 37, cols::correlation, "1.", "2000000.", "1.", 0).level(5, 1);
     },
     {"ground.input:37:43-50: corr. length: 201 (value 201 of the range 1. to 2000000. by 1.)" + far_outside +
      "0.1 to 200 cm; 1999800 of 2000000 values lie outside, the first 201 and the last 2e+06"}},
    {"a falling range of two million values",
     [](Deck& d) {
         d.quantity("ground.input", 37, cols::correlation, "2000000.", "1.", "-1.", 0).level(5, 1);
     },
     {"ground.input:37:18-25: corr. length: 2e+06" + far_outside +
      "0.1 to 200 cm; 1999800 of 2000000 values lie outside, the first 2e+06 and the last 201"}},
    {"a table value",
     [](Deck& d) {
         d.quantity("ground.input", 30, cols::rms_height, "", "", "", 1)
             .value_block({"1.0", "45.0"})
             .level(4, 1);
     },
     {"parameter_value_table.input:12:19-27: rms height: 45" + far_outside + "0 to 20 cm"}},
    {"a frequency outside the soil model and far outside the models",
     [](Deck& d) { single(d, "200.0"); },
     {"sensor.input:14:17-21: frequency: 200" + outside,
      "sensor.input:14:17-21: frequency: 200" + far_outside + "0.1 to 100 GHz"}},
    {"every quantity at once, in variable order",
     [](Deck& d) {
         d.quantity("environment.input", 21, cols::environment, "-20.0", "-20.0", "0.0", 0);  // water
         d.file("ground.input").put(14, 25, 25, "2");
         d.quantity("ground.input", 60, cols::salinity, "350.", "350.", "0.0", 0);
         d.quantity("ground.input", 37, cols::correlation, "0.01", "0.01", "0.0", 0);
     },
     {"ground.input:37:18-25: corr. length: 0.01" + far_outside + "0.1 to 200 cm",
      "ground.input:60:18-22: salinity: 350" + far_outside + "0 to 100 ppt",
      "environment.input:21:17-21: water temp.: -20" + far_outside + "-5 to 60 degrees C"}},
    {"salinity and water temperature of a soil surface are not read",
     [](Deck& d) {
         d.quantity("environment.input", 21, cols::environment, "-20.0", "-20.0", "0.0", 0);
         d.quantity("ground.input", 60, cols::salinity, "350.", "350.", "0.0", 0);
     },
     {}},
    {"the bounds are inside",
     [](Deck& d) {
         d.with_constituent(constituent::leaf);
         d.quantity("leaf.input", 42, cols::leaf_density, "100000.", "100000.", "0.0", 0);
         d.quantity("leaf.input", 28, cols::leaf_thickness, "", "", "", 1)
             .value_block({"0.001", "1.0"})
             .level(19, 1);
         d.quantity("ground.input", 30, cols::rms_height, "0.0", "20.0", "20.0", 0).level(4, 2);
     },
     {}},
    {"a value no physics allows is refused, not warned about",
     [](Deck& d) {
         d.quantity("trunk_and_gross_canopy.input", 29, cols::moisture, "-50.0", "-50.0", "0.0", 0);
     },
     {}},
};

TEST(PlausibleRanges, AValueFarOutsideWarnsOncePerQuantityTheRunUses) {
    for (const PlausibleCase& c : plausible_cases) {
        SCOPED_TRACE(c.name);
        Deck deck = Deck::bare_soil();
        c.change(deck);
        auto records = std::make_unique<Records>();
        read_input(deck.write(testing::scratch_dir(std::string("PlausibleRanges_") + c.name)), *records);
        EXPECT_EQ(deck_value_problems(records->config, records->registry, records->sweep.i_nest).warnings,
                  c.warnings);
    }
}

TEST(PlausibleRanges, BundledDecksAreInside) {
    std::vector<std::filesystem::path> decks;
    for (const std::filesystem::path& parent :
         {std::filesystem::path(TARVEN_EXAMPLES_DIR), std::filesystem::path(TARVEN_FIXTURES_DIR) / "decks"}) {
        for (const auto& entry : std::filesystem::directory_iterator(parent)) {
            if (entry.is_directory()) decks.push_back(entry.path());
        }
    }
    ASSERT_GE(decks.size(), 7u);
    for (const auto& dir : decks) {
        SCOPED_TRACE(dir.string());
        auto records = std::make_unique<Records>();
        read_input(dir, *records);
        for (const std::string& w :
             deck_value_problems(records->config, records->registry, records->sweep.i_nest).warnings) {
            EXPECT_EQ(w.find(far_outside), std::string::npos) << w;
        }
    }
}

// Ground form code 3 at 1 GHz, inside the fit of the soil mixing model, with `bulk_density` in
// soil_bulk_density.input (none: no file).
void mixing_model(Deck& d, const std::string& bulk_density) {
    d.file("configuration.input").put(49, 38, 38, "3");
    single(d, "1.00");
    if (!bulk_density.empty()) d.file("soil_bulk_density.input").put(10, 18, 23, bulk_density);
}

void soil_moisture(Deck& d, const std::string& start, const std::string& stop, const std::string& step) {
    d.quantity("ground.input", 23, cols::moisture, start, stop, step, 0).level(3, 1);
}

// Sand (variable 6) and clay (7) as ranges on loop levels (0: not stepped).
void texture(Deck& d, const std::vector<std::string>& sand, int sand_level,
             const std::vector<std::string>& clay, int clay_level) {
    d.quantity("ground.input", 46, cols::texture, sand[0], sand[1], sand[2], 0).level(6, sand_level);
    d.quantity("ground.input", 51, cols::texture, clay[0], clay[1], clay[2], 0).level(7, clay_level);
}

struct SoilCase {
    const char* name;
    std::function<void(Deck&)> change;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

const std::string above_porosity_of_1_4 =
    ": above the porosity 0.47368425 of a soil of bulk density 1.4 g/cm3 (1 - 1.4 / 2.66): a soil holds no "
    "more water than its pore volume";
const std::string more_than_100 = " percent of the soil; together they must not exceed 100";

const SoilCase soil_cases[] = {
    // 1 - 1.4 / 2.66 = 0.473684...
    {"moisture just below the porosity",
     [](Deck& d) {
         mixing_model(d, "1.40");
         soil_moisture(d, "0.4736", "0.4736", "0.0");
     },
     {},
     {}},
    {"moisture just above the porosity",
     [](Deck& d) {
         mixing_model(d, "1.40");
         soil_moisture(d, "0.4737", "0.4737", "0.0");
     },
     {},
     {"ground.input:23:18-23: soil moisture: 0.4737" + above_porosity_of_1_4}},
    {"moistures above the porosity of the default bulk density",
     [](Deck& d) {
         mixing_model(d, "");
         soil_moisture(d, "0.3000", "0.6000", "0.1000");
     },
     {},
     {"soil_bulk_density.input: not in the deck: the soil mixing model takes the default bulk density 1.4 "
      "g/cm3",
      "ground.input:23:43-48: soil moisture: 0.5 (value 3 of the range 0.3000 to 0.6000 by 0.1000)" +
          above_porosity_of_1_4 + "; 2 of 4 values lie above it, the first 0.5 and the last 0.6"}},
    {"the polynomial soil model has no porosity",
     [](Deck& d) { soil_moisture(d, "0.6000", "0.6000", "0.0"); },
     {},
     {}},
    {"a bulk density file that ground form code 0 does not read",
     [](Deck& d) { d.file("soil_bulk_density.input").put(10, 18, 23, "1.40"); },
     {},
     {"soil_bulk_density.input: not read: the ground permittivity form code (configuration.input:49:38) is "
      "0; "
      "only code 3, the soil mixing model for 0.3 to 1.3 GHz, reads the bulk density"}},
    {"a bulk density file that ground form code 1 does not read",
     [](Deck& d) {
         d.file("configuration.input").put(49, 38, 38, "1");
         d.file("soil_bulk_density.input").put(10, 18, 23, "1.40");
     },
     {},
     {"soil_bulk_density.input: not read: the ground permittivity form code (configuration.input:49:38) is "
      "1; "
      "only code 3, the soil mixing model for 0.3 to 1.3 GHz, reads the bulk density"}},
    // 0.0467 + 0.2204 x 1.4 - 0.4111 x 0.95 + 0.6614 x 0.02 = -0.02206 S/m.
    {"a podzol, where the conductivity regression is negative",
     [](Deck& d) {
         mixing_model(d, "1.40");
         texture(d, {"95.00", "95.00", "0.00"}, 0, {"2.00", "2.00", "0.00"}, 0);
     },
     {},
     {"ground.input:46:18-23: sand: 95: with clay 2 and the bulk density 1.4 g/cm3 the soil mixing model's "
      "effective conductivity is negative (-0.022056967 S/m); it is taken as 0, a soil water without "
      "conduction loss, at 1 GHz"}},
    // 0.0467 + 0.2204 x 1.2 - 0.4111 x 0.75 = +0.00086 S/m.
    {"a sandy soil whose conductivity regression stays positive",
     [](Deck& d) {
         mixing_model(d, "1.20");
         texture(d, {"75.00", "75.00", "0.00"}, 0, {"0.00", "0.00", "0.00"}, 0);
     },
     {},
     {}},
    {"sand and clay of 100 percent",
     [](Deck& d) {
         texture(d, {"60.00", "60.00", "0.00"}, 0, {"40.00", "40.00", "0.00"}, 0);
     },
     {},
     {}},
    // The additions of the step take the last sand to 40.04011, whose single-precision sum with the
    // clay lies above 100: the decimals the deck means make 100.
    {"sand and clay of 100 percent whose single-precision sum is above 100",
     [](Deck& d) {
         texture(d, {"0.00", "40.04", "0.11"}, 3, {"59.96", "59.96", "0.00"}, 0);
     },
     {},
     {}},
    {"sand and clay of 101 percent under the polynomial model",
     [](Deck& d) {
         texture(d, {"60.00", "60.00", "0.00"}, 0, {"41.00", "41.00", "0.00"}, 0);
     },
     {"ground.input:46:18-23: sand: 60: with clay 41 (ground.input:51:18-23) sand and clay make 101" +
      more_than_100},
     {}},
    {"sand and clay of 101 percent under the mixing model",
     [](Deck& d) {
         mixing_model(d, "1.40");
         texture(d, {"60.00", "60.00", "0.00"}, 0, {"41.00", "41.00", "0.00"}, 0);
     },
     {"ground.input:46:18-23: sand: 60: with clay 41 (ground.input:51:18-23) sand and clay make 101" +
      more_than_100},
     {}},
    {"sand and clay stepped together, always 100 percent",
     [](Deck& d) {
         texture(d, {"10.00", "90.00", "10.00"}, 3, {"90.00", "10.00", "-10.00"}, 3);
     },
     {},
     {}},
    {"sand and clay on two loop levels, up to 180 percent",
     [](Deck& d) {
         texture(d, {"10.00", "90.00", "10.00"}, 3, {"90.00", "10.00", "-10.00"}, 4);
     },
     {"ground.input:46:43-48: sand: 90: with clay 90 (ground.input:51:18-23) sand and clay make 180" +
      more_than_100},
     {}},
    // As every value check, of every value the deck gives.
    {"sand values that no loop level steps",
     [](Deck& d) {
         texture(d, {"10.00", "90.00", "10.00"}, 0, {"50.00", "50.00", "0.00"}, 0);
     },
     {"ground.input:46:43-48: sand: 90: with clay 50 (ground.input:51:18-23) sand and clay make 140" +
      more_than_100},
     {}},
};

TEST(SoilChecks, TextureBulkDensityAndMoistureAgainstTheSoilModels) {
    for (const SoilCase& c : soil_cases) {
        SCOPED_TRACE(c.name);
        Deck deck = Deck::bare_soil();
        c.change(deck);
        auto records = std::make_unique<Records>();
        read_input(deck.write(testing::scratch_dir(std::string("SoilChecks_") + c.name)), *records);
        const DeckValueProblems problems =
            deck_value_problems(records->config, records->registry, records->sweep.i_nest);
        EXPECT_EQ(problems.errors, c.errors);
        EXPECT_EQ(problems.warnings, c.warnings);
    }
}

}  // namespace
}  // namespace tarven
