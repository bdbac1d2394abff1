// The fitted range of the soil permittivity model, 1.4 to 18 GHz: its edges are inside, and a
// frequency outside warns once for the quantity, at its first value outside, however many of its
// values lie outside. So does a value far outside where the models are meant to work, for a
// quantity the run uses; the bundled decks have none.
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
     {"sensor.input:14:17-21: frequency: 1" + outside}},
    {"a range over both edges",
     [](Deck& d) { d.quantity("sensor.input", 14, cols::sensor, "1.00", "25.00", "8.00", 0).level(2, 1); },
     {"sensor.input:14:17-21: frequency: 1" + outside}},
    {"table values on both sides",
     [](Deck& d) {
         tabled(d, {"5.0", "20.0", "1.0", "30.0"});
     },
     {"parameter_value_table.input:12:19-27: frequency: 20" + outside}},
};

TEST(SoilModelRange, EdgesAreInsideAndAQuantityOutsideWarnsOnce) {
    for (const SoilRangeCase& c : soil_range_cases) {
        SCOPED_TRACE(c.name);
        Deck deck = Deck::bare_soil();
        c.frequency(deck);
        auto records = std::make_unique<Records>();
        read_input(deck.write(testing::scratch_dir(std::string("SoilModelRange_") + c.name)), *records);
        const DeckValueProblems problems = deck_value_problems(records->config, records->registry);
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
      far_outside + "0 to 20 trees/m2"}},
    // Repeated additions of .033 give 0.93299997 as the second value: the message gives the
    // decimal the range means and the range as written, with the value computed beside.
    {"a range value that the additions of its step drift from",
     [](Deck& d) { d.quantity("ground.input", 23, cols::moisture, ".9", ".999", ".033", 0).level(3, 1); },
     {"ground.input:23:43-48: soil moisture: 0.933 (value 2 of the range .9 to .999 by .033, computed as "
      "0.93299997)" +
      far_outside + "0 to 0.9 cm3/cm3"}},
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
        EXPECT_EQ(deck_value_problems(records->config, records->registry).warnings, c.warnings);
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
        for (const std::string& w : deck_value_problems(records->config, records->registry).warnings) {
            EXPECT_EQ(w.find(far_outside), std::string::npos) << w;
        }
    }
}

}  // namespace
}  // namespace tarven
