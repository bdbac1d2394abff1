// Likely misreadings of a deck, each made by one small edit of a bundled example (the bare soil
// where the slip does not need a stand, so that the runs stay short): --check names
// each on one line and the deck still runs, to the values the format gives; a run says in one
// line how many there are. Stops of the readers name file, line, columns, quantity, value and
// what is allowed, beside their logged message; a missing or extra line is reported once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;

using testing::insert_blank_line;
using testing::insert_comment_line;
using testing::overwrite;
using testing::remove_line;

fs::path example_deck(const std::string& example, const std::vector<testing::DeckEdit>& edits,
                      const std::string& name) {
    return testing::example_deck(testing::scratch_dir("DeckFindings_" + name), example, edits);
}

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The warnings of a --check, but for the soil model's fitted range (the examples' L-band).
int warning_count(const std::string& err) {
    int n = 0;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("tarven: warning: ", 0) == 0 &&
            line.find("fitted from 1.4 to 18 GHz") == std::string::npos)
            ++n;
    }
    return n;
}

struct FindingCase {
    const char* name;
    const char* example;
    std::vector<testing::DeckEdit> edits;
    std::string finding;  // one line of --check's standard error, after "tarven: warning: "
};

const FindingCase finding_cases[] = {
    {"implied decimals",
     "bare_soil",
     {overwrite("sensor.input", 21, 17, "   25")},
     "sensor.input:21:17-21: look angle start: \"   25\" read as 0.25 (2 implied decimals); write 25.0 for "
     "25 "
     "degrees"},
    {"implied decimals with an exponent",
     "bare_soil",
     {overwrite("ground.input", 23, 18, "  1e-1                     1e-1")},
     "ground.input:23:18-23: soil moisture start: \"  1e-1\" read as 1e-05 (4 implied decimals); write "
     "1.0e-1 "
     "for 1e-1 cm3/cm3"},
    {"soil moisture without a point",
     "bare_soil",
     {overwrite("ground.input", 23, 18, "    10                       10")},
     "ground.input:23:18-23: soil moisture start: \"    10\" read as 0.001 (4 implied decimals); write 10.0 "
     "for 10 "
     "cm3/cm3"},
    {"start one column to the left",
     "bare_soil",
     {overwrite("sensor.input", 21, 16, "25.00 ")},
     "sensor.input:21:17-21: look angle start: \"5.00 \" read as 5, but the number \"25.00\" begins in "
     "column 16, "
     "outside the field"},
    {"minus sign just before its field",
     "bare_soil",
     {overwrite("sensor.input", 21, 16, "-")},
     "sensor.input:21:17-21: look angle start: \"20.00\" read as 20, but the number \"-20.00\" begins in "
     "column 16, "
     "outside the field"},
    {"sign apart from its field",
     "bare_soil",
     {overwrite("ground.input", 30, 16, "-")},
     "ground.input:30:16: rms height: \"-\" lies outside every field and is not read; the nearest field, "
     "start "
     "(columns 18-24), reads \" 1.0000\" as 1"},
    {"stop across the end of its field",
     "bare_soil",
     {overwrite("ground.input", 23, 18, "0.1000                      0.35                  0.0500")},
     "ground.input:23:43-48: soil moisture stop: \"   0.3\" read as 0.3, but the number \"0.35\" runs on to "
     "column 49, "
     "outside the field"},
    {"code left of its blank field",
     "bare_soil",
     {overwrite("ground.input", 78, 15, "2    ")},
     "ground.input:78:15: surface model code: \"2\" lies outside every field and is not read; the nearest "
     "field, "
     "surface model code (columns 18-19), reads \"  \" as 0"},
    {"table code one column to the right",
     "bare_soil",
     {overwrite("sensor.input", 21, 80, " 1")},
     "sensor.input:21:81: look angle: \"1\" lies outside every field and is not read; the nearest field, "
     "table code "
     "(column 80), reads \" \" as 0"},
    {"last value beyond stop",
     "bare_soil",
     {overwrite("ground.input", 23, 18, "0.1000                   0.3500                   0.1000")},
     "ground.input:23:43-48: soil moisture stop: \"0.3500\" read as 0.35: the range from 0.1 by 0.1 runs 0.1 "
     "0.2 0.3 "
     "0.4 (4 values), its last value beyond STOP"},
    {"start beyond stop",
     "bare_soil",
     {overwrite("ground.input", 23, 18, "0.3500                   0.1000                   0.0500")},
     "ground.input:23:18-23: soil moisture start: \"0.3500\" read as 0.35: START lies above STOP (0.1) for a "
     "step of "
     "0.05, so only START runs"},
    {"several values at level 0",
     "bare_soil",
     {overwrite("parameter_nesting.input", 14, 23, "  0")},
     "parameter_nesting.input:14:23-25: look angle loop level: \"  0\" read as 0: look angle has 5 values, "
     "but a level "
     "outside 1 to 61 keeps it at its first; give it a level to sweep it"},
    {"nesting lines out of order",
     "bare_soil",
     {overwrite("parameter_nesting.input", 16, 1, "  4")},
     "parameter_nesting.input:16:1-3: soil moisture label: \"  4\" read as 4, but line 16 holds the level of "
     "variable 3 (1 line disagrees with its label); is a line missing or extra above it?"},
    {"value block taken by no quantity",
     "bare_soil",
     {overwrite("sensor.input", 14, 43, " 1.25"), overwrite("sensor.input", 14, 80, "0")},
     "parameter_value_table.input:9:34-35: value block 1 is taken by no quantity: the deck's table codes "
     "take 0 "
     "blocks; is a table code 0 that should be 1?"},
    {"value block of another quantity",
     "bare_soil",
     {overwrite("sensor.input", 14, 43, " 1.25"), overwrite("sensor.input", 14, 80, "0"),
      overwrite("sensor.input", 21, 80, "1")},
     "parameter_value_table.input:9:34-35: value block 1 is taken by look angle (sensor.input:21:80), but "
     "its comment "
     "lines describe frequency; is a table code missing or extra before it?"},
    {"trunk size code without its histogram",
     "forest_stand",
     {overwrite("trunk_and_gross_canopy.input", 83, 18, " 1")},
     "trunk_and_gross_canopy.input:83:18-19: trunk size-distribution code: \" 1\" read as 1: size code 1 "
     "takes its "
     "bins from histogram_trunk_diam.input, but the configuration's trunk distribution code 0 "
     "(configuration.input:61:14) gives the trunks a single size and reads no histogram"},
    {"sand table code 2",
     "bare_soil",
     {overwrite("ground.input", 46, 80, "2")},
     "ground.input:46:80: sand table code: \"2\" read as 2: any code but 1 makes it a range; write 0"},
    {"snow thickness range without a snow layer",
     "bare_soil",
     {overwrite("ground.input", 69, 43, "0.5000"), overwrite("ground.input", 69, 68, "0.1000")},
     "ground.input:69:43-48: snow thickness stop: \"0.5000\" read as 0.5: the range from 0 is not swept: "
     "there is no "
     "snow layer (ground.input:14:48 is 0)"},
    {"a tab in a data line",
     "bare_soil",
     {overwrite("sensor.input", 21, 15, "\t")},
     "sensor.input:21:15: a tab character: columns are counted one per character, so the fields after it may "
     "not be "
     "where they look; use blanks"},
    {"blank line above the last data line",
     "bare_soil",
     {insert_blank_line("sensor.input", 21)},
     "sensor.input:21: this line should hold the look angle; is a line missing or extra above it? (its "
     "fields are "
     "blank; line 22 holds a number in columns 17-21)"},
    {"blank line above the surface model code",
     "bare_soil",
     {insert_blank_line("ground.input", 78)},
     "ground.input:78: this line should hold the surface model code; is a line missing or extra above it? "
     "(its "
     "fields are blank; line 79 holds a number in columns 18-19)"},
};

TEST(DeckFindings, CheckNamesEachLikelyMisreadingAndTheRunGoesOnWithOneLine) {
    for (const FindingCase& c : finding_cases) {
        SCOPED_TRACE(c.name);
        const fs::path deck = example_deck(c.example, c.edits, "finding");
        const auto check = testing::run_tarven(deck, "", "--check");
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_TRUE(has_line(check.err, "tarven: warning: " + c.finding)) << check.err;
        EXPECT_TRUE(has_line(check.out, "The deck would run.")) << check.out;
        const int findings = warning_count(check.err);
        const auto run = testing::run_tarven(deck, "", "--quiet --no-csv");
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string summary = std::to_string(findings) +
                                    (findings == 1 ? " field may" : " fields may") +
                                    " not say what was meant; tarven --check lists them";
        EXPECT_TRUE(has_line(run.err, "tarven: warning: " + summary)) << run.err;
        EXPECT_EQ(run.err.find(c.finding), std::string::npos) << run.err;
    }
}

// The findings that a thousandth of a step, or the loop levels 1 to 61, bound: on either side of
// the bound, --check reports what the sweep plan it prints shows. A range takes one value more
// when STOP lies more than a tenth of a step past the last whole step, so a STOP 1 % of a step
// short of the next one runs that value, 1 % beyond STOP.
struct EdgeCase {
    const char* name;
    std::vector<testing::DeckEdit> edits;
    std::string finding;  // empty: no finding
    std::string plan;     // a line of the sweep plan, or the combination count
};

const testing::DeckEdit soil_moisture_level_3 = overwrite("parameter_nesting.input", 16, 23, "  3");

const EdgeCase edge_cases[] = {
    {"ascending range 1 % of a step beyond stop",
     {overwrite("sensor.input", 21, 17, "20.00                     59.90                   10.00")},
     "sensor.input:21:43-47: look angle stop: \"59.90\" read as 59.9: the range from 20 by 10 runs 20 30 "
     "40 50 60 (5 values), its last value beyond STOP",
     "  level 1: look angle (variable 1, degrees): 20 30 40 50 60"},
    {"descending range 1 % of a step beyond stop",
     {overwrite("sensor.input", 21, 17, "60.00                     20.10                   -10.0")},
     "sensor.input:21:43-47: look angle stop: \"20.10\" read as 20.1: the range from 60 by -10 runs 60 50 40 "
     "30 20 (5 values), its last value beyond STOP",
     "  level 1: look angle (variable 1, degrees): 60 50 40 30 20"},
    {"range ending at stop",
     {overwrite("sensor.input", 21, 17, "20.00                     60.00                   10.00")},
     "",
     "  level 1: look angle (variable 1, degrees): 20 30 40 50 60"},
    {"rising range of one value, START at STOP",
     {overwrite("sensor.input", 21, 17, "40.00                     40.00                   10.00")},
     "",
     "Combinations: 3 in 1 family"},
    // 0.05 + 40 x 0.01 in single precision lies a few billionths above 0.45: rounding, no slip.
    {"range of 41 steps that are no binary fraction",
     {overwrite("ground.input", 23, 18, "0.0500                   0.4500                   0.0100"),
      soil_moisture_level_3},
     "",
     "Combinations: 615 in 123 families"},
    {"nesting line with a blank label, which says nothing of its variable",
     {overwrite("parameter_nesting.input", 16, 1, "   ")},
     "",
     "Combinations: 15 in 3 families"},
    {"loop level 0",
     {overwrite("parameter_nesting.input", 14, 23, "  0")},
     "parameter_nesting.input:14:23-25: look angle loop level: \"  0\" read as 0: look angle has 5 "
     "values, but a level outside 1 to 61 keeps it at its first; give it a level to sweep it",
     "Combinations: 3 in 1 family"},
    {"loop level 1",
     {overwrite("parameter_nesting.input", 14, 23, "  1")},
     "",
     "Combinations: 15 in 3 families"},
    {"loop level 61",
     {overwrite("parameter_nesting.input", 14, 23, " 61")},
     "",
     "  level 61: look angle (variable 1, degrees): 20 30 40 50 60"},
    {"loop level 62",
     {overwrite("parameter_nesting.input", 14, 23, " 62")},
     "parameter_nesting.input:14:23-25: look angle loop level: \" 62\" read as 62: look angle has 5 values, "
     "but a level outside 1 to 61 keeps it at its first; give it a level to sweep it",
     "Combinations: 3 in 1 family"},
};

TEST(DeckFindings, RangesAndLoopLevelsAtTheEdgesOfTheirFindings) {
    for (const EdgeCase& c : edge_cases) {
        SCOPED_TRACE(c.name);
        const auto check = testing::run_tarven(example_deck("bare_soil", c.edits, "edge"), "", "--check");
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_TRUE(has_line(check.out, c.plan)) << check.out;
        if (c.finding.empty()) {
            EXPECT_EQ(warning_count(check.err), 0) << check.err;
        } else {
            EXPECT_TRUE(has_line(check.err, "tarven: warning: " + c.finding)) << check.err;
            EXPECT_EQ(warning_count(check.err), 1) << check.err;
        }
    }
}

TEST(DeckFindings, BundledExamplesGiveNone) {
    for (const char* example : {"bare_soil", "broadleaf_c_band", "conifer_stand", "forest_stand"}) {
        const auto check = testing::run_tarven(example_deck(example, {}, example), "", "--check");
        EXPECT_EQ(check.status, 0) << example;
        EXPECT_EQ(warning_count(check.err), 0) << example << "\n" << check.err;
    }
}

// A stop: the run logs its message as before and says on standard error where the input that
// causes it is; --check says the same and that the deck would not run.
struct StopCase {
    const char* name;
    std::vector<testing::DeckEdit> edits;
    std::string line;     // on standard error, after "tarven: "
    int error_code;       // logged to error_messages.output; 0: none
    std::string console;  // the run's console line, when the stop has one
};

const StopCase stop_cases[] = {
    {"zero step short of stop",
     {overwrite("sensor.input", 21, 67, " 0.00")},
     "sensor.input:21:67-71: look angle step: 0: a step of 0 gives one value, so STOP (60) must equal START "
     "(20)",
     20,
     ""},
    {"table code 2",
     {overwrite("ground.input", 30, 80, " 2")},
     "ground.input:30:80-81: rms height table code: 2: must be 0 (a range) or 1 (a table)",
     15,
     ""},
    {"output switch 3",
     {overwrite("configuration.input", 13, 26, "3")},
     "configuration.input:13:26: phase matrices output switch: 3: must be 0 (not written) or 1 (written)",
     15,
     ""},
    {"permittivity form code 4",
     {overwrite("configuration.input", 45, 26, "4")},
     "configuration.input:45:26: primary branches permittivity form code: 4: must be 0 (the moisture model), "
     "1 (the "
     "model with the dry density) or 2 (the permittivity table)",
     10,
     ""},
    {"distribution code of a primary branch",
     {overwrite("configuration.input", 61, 26, "1")},
     "configuration.input:61:26: primary branches distribution code: 1: must be 0 for branch classes 1 to 4 "
     "(the "
     "default orientation and size)",
     3,
     ""},
    {"surface type 4",
     {overwrite("ground.input", 14, 25, "4")},
     "ground.input:14:25: surface type: 4: must be 1 (soil), 2 (standing water) or 3 (ice)",
     25,
     ""},
    {"snow layer switch 2",
     {overwrite("ground.input", 14, 48, "2")},
     "ground.input:14:48: snow layer switch: 2: must be 0 (no snow) or 1 (a snow layer)",
     15,
     ""},
    {"sand from the value table",
     {overwrite("ground.input", 46, 80, "1")},
     "ground.input:46:80: sand table code: 1: sand and clay cannot take their values from the value table; "
     "must be 0 "
     "(a range)",
     0,
     " NOT YET SET UP TO READ SOIL TEXTURE VECTOR"},
    {"table code without a value block",
     {overwrite("sensor.input", 21, 80, "1")},
     "sensor.input:21:80: look angle table code: 1: parameter_value_table.input has no block 2 for it: it "
     "ends after "
     "line 13, after the block of frequency (sensor.input:14); the blocks are taken in reading order, one "
     "per table "
     "code 1",
     0,
     ""},
    {"a missing comment line",
     {remove_line("ground.input", 20)},
     "ground.input:23: this line should hold the soil moisture; is a line missing or extra above it? (line "
     "22 holds "
     "a number in columns 18-23)",
     0,
     ""},
    {"an extra comment line",
     {insert_comment_line("ground.input", 20)},
     "ground.input:23: this line should hold the soil moisture; is a line missing or extra above it? (line "
     "24 holds "
     "a number in columns 18-23)",
     0,
     ""},
};

TEST(DeckFindings, EveryStopOfTheReadersNamesWhereItsInputIs) {
    for (const StopCase& c : stop_cases) {
        SCOPED_TRACE(c.name);
        const fs::path deck = example_deck("forest_stand", c.edits, "stop");
        const auto check = testing::run_tarven(deck, "", "--check");
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.out, "The deck would not run.\n");
        EXPECT_TRUE(has_line(check.err, "tarven: " + c.line)) << check.err;
        EXPECT_EQ(warning_count(check.err), 0) << check.err;  // the stop, not a finding besides it
        const auto run = testing::run_tarven(deck, "", "--quiet");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(has_line(run.err, "tarven: " + c.line)) << run.err;
        EXPECT_EQ(run.err.find("is not a number"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(deck.parent_path() / "output_dir" / "forest_sigma_like.out"));
        const std::string logged =
            testing::read_text(deck.parent_path() / "output_dir" / "error_messages.output");
        if (c.error_code != 0) {
            EXPECT_TRUE(has_line(check.err, "tarven: error " + std::to_string(c.error_code) + ": " +
                                                logged.substr(0, logged.size() - 1)))
                << check.err;
            EXPECT_NE(logged, "");
        } else {
            EXPECT_EQ(logged, "");
        }
        if (!c.console.empty()) {
            EXPECT_TRUE(has_line(run.out, c.console)) << run.out;
        }
    }
}

// A stop inside a combination whose report is a console line says on standard error which
// combination stopped, by its varying inputs.
TEST(DeckFindings, AStopInsideACombinationNamesItOnStandardError) {
    // 10 m thick trunks: no Bessel table can start above order 500.
    const fs::path deck = example_deck(
        "forest_stand",
        {overwrite("trunk_and_gross_canopy.input", 43, 18, "999.99                   999.99")}, "series");
    const auto run = testing::run_tarven(deck, "", "--quiet");
    EXPECT_EQ(run.status, 1);
    const std::string reason = "*** complex bessel functions of argument ";
    EXPECT_NE(run.err.find("\ntarven: combination 1 (look angle 20, frequency 1.25) stopped: " + reason),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("\n " + reason), std::string::npos);
}

// A later combination that stops (1.5 m thick trunks at 9.6 GHz, no crown) stops the run there
// whether the combinations run one after the other or side by side: the same line, the same
// whole combinations in the kept files.
TEST(DeckFindings, ALaterStopEndsTheRunThereOnEveryThreadCount) {
    std::string first_files;
    for (const int threads : {1, 2}) {
        const fs::path deck = example_deck(
            "forest_stand",
            {overwrite("trunk_and_gross_canopy.input", 43, 18, "150.00                   150.00"),
             overwrite("configuration.input", 29, 22, "0"), overwrite("configuration.input", 29, 33, "0"),
             overwrite("configuration.input", 32, 11, "0")},
            "later_stop_" + std::to_string(threads));
        const auto run = testing::run_tarven(deck, "", "--quiet --threads " + std::to_string(threads));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(
                      "\ntarven: combination 11 (look angle 20, frequency 9.6) stopped: *** complex bessel"),
                  std::string::npos)
            << threads << " threads: " << run.err;
        const fs::path output = deck.parent_path() / "output_dir";
        EXPECT_NE(testing::read_text(output / "manifest.json").find("\"combinations_completed\": 10"),
                  std::string::npos);
        std::string files;
        for (const char* name :
             {"forest_sigma_like.out.partial", "forest_trans_mats.out.partial", "results.csv.partial"}) {
            files += testing::read_text(output / name);
        }
        EXPECT_GT(files.size(), 1000u);
        if (first_files.empty()) first_files = files;
        EXPECT_EQ(files, first_files) << threads << " threads";
    }
}

}  // namespace
}  // namespace tarven
