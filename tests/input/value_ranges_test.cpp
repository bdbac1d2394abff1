// The fitted range of the soil permittivity model, 1.4 to 18 GHz: its edges are inside, and a
// frequency outside warns once for the quantity, at its first value outside, however many of its
// values lie outside.
#include "input/value_ranges.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/readers.hpp"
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

void single(Deck& d, const std::string& ghz) { d.quantity("sensor.input", 14, cols::sensor, ghz, ghz, "0.00", 0); }

void tabled(Deck& d, const std::vector<std::string>& ghz) {
    d.quantity("sensor.input", 14, cols::sensor, "", "", "", 1).value_block(ghz).level(2, 1);
}

const SoilRangeCase soil_range_cases[] = {
    {"lower edge", [](Deck& d) { single(d, "1.40"); }, {}},
    {"upper edge", [](Deck& d) { single(d, "18.00"); }, {}},
    {"both edges from the value table", [](Deck& d) { tabled(d, {"1.4", "18.0"}); }, {}},
    {"just below", [](Deck& d) { single(d, "1.39"); }, {"sensor.input:14:17-21: frequency: 1.39" + outside}},
    {"just above", [](Deck& d) { single(d, "18.01"); }, {"sensor.input:14:17-21: frequency: 18.01" + outside}},
    {"every value of a range below",
     [](Deck& d) { d.quantity("sensor.input", 14, cols::sensor, "1.00", "1.30", "0.10", 0).level(2, 1); },
     {"sensor.input:14:17-21: frequency: 1" + outside}},
    {"a range over both edges",
     [](Deck& d) { d.quantity("sensor.input", 14, cols::sensor, "1.00", "25.00", "8.00", 0).level(2, 1); },
     {"sensor.input:14:17-21: frequency: 1" + outside}},
    {"table values on both sides",
     [](Deck& d) { tabled(d, {"5.0", "20.0", "1.0", "30.0"}); },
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

}  // namespace
}  // namespace tarven
