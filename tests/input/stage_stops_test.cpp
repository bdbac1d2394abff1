// The codes and values a stage of the run would stop on, as the deck checks find them: only
// where the run evaluates them (the soil model over a soil surface whose permittivity is not
// from the ground table, the size code of size-averaged trunks), in the order the run meets
// them, the first being the stop it makes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/readers.hpp"
#include "input/value_ranges.hpp"
#include "support/deck.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

void soil_temperature(Deck& d, const std::string& start, const std::string& stop = "",
                      const std::string& step = "0.0") {
    d.quantity("environment.input", 14, cols::environment, start, stop.empty() ? start : stop, step, 0);
}

const std::string frozen = ": must be above 0 degrees C: the soil permittivity model has no frozen soil";
const std::string unknown_model =
    "ground.input:78:18-19: surface model code: 7: must be 0 (specular), 1 (geometrical optics), 2 (physical "
    "optics), 3 (small perturbation) or 4 (empirical)";

struct StageStopCase {
    const char* name;
    std::function<void(Deck&)> change;
    std::vector<std::string> lines;
    int error_code = 0;  // of the first stop
    std::string console_line = {};
};

const StageStopCase stage_stop_cases[] = {
    {"a bare soil: no code of an absent part of the stand", [](Deck&) {}, {}},
    {"soil at 0 degrees",
     [](Deck& d) { soil_temperature(d, "0.0"); },
     {"environment.input:14:17-21: soil temp.: 0" + frozen},
     40},
    {"frozen soil under standing water",
     [](Deck& d) {
         soil_temperature(d, "-5.0");
         d.file("ground.input").put(14, 25, 25, "2");
     },
     {}},
    {"frozen soil whose permittivity is from the ground table",
     [](Deck& d) {
         soil_temperature(d, "-5.0");
         d.file("configuration.input").put(49, 38, 38, "2");
         d.file("dielectric_ground_table.input")
             .put(9, 34, 35, "1")
             .put(11, 20, 26, "5.0")
             .put(11, 32, 38, "0.5");
     },
     {}},
    {"frozen soil after the first combination comes after the first combination's stops",
     [](Deck& d) {
         soil_temperature(d, "10.0", "-10.0", "-10.0");
         d.level(30, 1);
         d.file("ground.input").put(78, 18, 19, "7");
     },
     {unknown_model,
      "environment.input:14:43-47: soil temp.: 0 (value 2 of the range 10.0 to -10.0 by -10.0)" + frozen},
     0,
     " ERROR -- Invalid surface model (in write_data)"},
    {"ice with the specular model",
     [](Deck& d) { d.file("ground.input").put(14, 25, 25, "3").put(78, 18, 19, "0"); },
     {}},
    {"ice with an unknown model: the ground stage stops first",
     [](Deck& d) { d.file("ground.input").put(14, 25, 25, "3").put(78, 18, 19, "7"); },
     {"ground.input:78:18-19: surface model code: 7: must be 0 (specular) over ice"},
     50},
    {"trunk size code 7 of the single trunk",
     [](Deck& d) { d.with_constituent(1).file("trunk_and_gross_canopy.input").put(83, 18, 19, "7"); },
     {}},
    {"trunk size code 7 of size-averaged trunks, before their orientation code",
     [](Deck& d) {
         d.with_constituent(1).file("trunk_and_gross_canopy.input").put(83, 18, 19, "7").put(76, 18, 19, "0");
         d.file("configuration.input").put(61, 14, 14, "1");
     },
     {"trunk_and_gross_canopy.input:83:18-19: trunk size code: 7: must be 0 (default values) or 1 (histogram "
      "data)",
      "trunk_and_gross_canopy.input:76:18-19: trunk orientation code: 0: must be 1 to 4"},
     115},
    {"primary branches before leaves before needles before the other branch classes",
     [](Deck& d) {
         d.with_constituent(3).with_constituent(9).with_constituent(8).with_constituent(2);
         d.file("branch_secondary.input").put(54, 18, 19, "15");
         d.file("needle.input").put(53, 18, 19, "-1");
         d.file("leaf.input").put(51, 18, 19, "99");
         d.file("branch_primary.input").put(54, 18, 19, "0");
     },
     {"branch_primary.input:54:18-19: br1 orientation code: 0: must be 1 to 14, 17 or 18",
      "leaf.input:51:18-19: leaf orientation code: 99: must be 1 to 7",
      "needle.input:53:18-19: needle orientation code: -1: must be 1 to 14 or 17",
      "branch_secondary.input:54:18-19: br2 orientation code: 15: must be 1 to 14, 17 or 18"},
     110},
};

TEST(DeckStageStops, OnlyWhatTheRunEvaluatesInTheOrderItMeetsThem) {
    for (const StageStopCase& c : stage_stop_cases) {
        SCOPED_TRACE(c.name);
        Deck deck = Deck::bare_soil();
        c.change(deck);
        auto records = std::make_unique<Records>();
        read_input(deck.write(testing::scratch_dir(std::string("DeckStageStops_") + c.name)), *records);
        const DeckValueProblems problems =
            deck_value_problems(records->config, records->registry, records->sweep.i_nest);
        EXPECT_EQ(problems.errors, std::vector<std::string>{});
        std::vector<std::string> lines;
        for (const StageStop& s : problems.stops) lines.push_back(s.line);
        EXPECT_EQ(lines, c.lines);
        if (problems.stops.empty()) continue;
        EXPECT_EQ(problems.stops.front().stop.error_code, c.error_code);
        EXPECT_EQ(problems.stops.front().stop.console_line, c.console_line);
    }
}

}  // namespace
}  // namespace tarven
