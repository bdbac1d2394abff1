// The codes and values on which a stage of the run stops (orientation and size codes, the
// surface model, a backscatter model over ice, frozen soil) are found before any output file is
// opened: --check refuses them, and a run stops on them at once with the line naming file, line,
// columns, quantity and value, and with the console line or logged error of that stage's stop.
// Codes of a part of the stand that the run never evaluates are not refused. --check also
// tries the output directory as a run would use it: writable and not locked by another run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "safety/output_lock.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;

using testing::DeckEdit;

const std::string verdict_no = "The deck would not run.\n";

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct StopCase {
    const char* name;
    const char* example;
    std::vector<DeckEdit> edits;  // one field, or one quantity line
    std::string line;             // on standard error after "tarven: "
    int error_code;               // logged, with `message`
    std::string message;
    std::string console_line;  // printed on standard output
};

constexpr const char* trunk_file = "trunk_and_gross_canopy.input";

const StopCase stop_cases[] = {
    {"surface model 7",
     "forest_stand",
     {{"ground.input", 78, 18, 19, "7"}},
     "ground.input:78:18-19: surface model code: 7: must be 0 (specular), 1 (geometrical optics), 2 "
     "(physical "
     "optics), 3 (small perturbation) or 4 (empirical)",
     0,
     "",
     " ERROR -- Invalid surface model (in write_data)"},
    {"needle orientation 18, valid only for branches",
     "conifer_stand",
     {{"needle.input", 53, 18, 19, "18"}},
     "needle.input:53:18-19: needle orientation code: 18: must be 1 to 14 or 17",
     0,
     "",
     " *** Bad value for needle pdf function ***"},
    {"leaf orientation 8",
     "forest_stand",
     {{"leaf.input", 51, 18, 19, "8"}},
     "leaf.input:51:18-19: leaf orientation code: 8: must be 1 to 7",
     111,
     "*** ERROR ** PDF flag for leaves is out of range.",
     ""},
    {"secondary branch orientation 16",
     "forest_stand",
     {{"branch_secondary.input", 54, 18, 19, "16"}},
     "branch_secondary.input:54:18-19: br2 orientation code: 16: must be 1 to 14, 17 or 18",
     110,
     "*** ERROR ** PDF flag for primary branches is out of range.",
     ""},
    {"trunk orientation 5 with trunks",
     "forest_stand",
     {{trunk_file, 76, 18, 19, "5"}},
     "trunk_and_gross_canopy.input:76:18-19: trunk orientation code: 5: must be 1 to 4",
     0,
     "",
     "IMPROPER TRUNK LAYER PDF"},
    {"trunk size code 5 with size-averaged trunks",
     "forest_stand",
     {{"configuration.input", 61, 14, 14, "1"}, {trunk_file, 83, 18, 19, "5"}},
     "trunk_and_gross_canopy.input:83:18-19: trunk size code: 5: must be 0 (default values) or 1 (histogram "
     "data)",
     115,
     "*** ERROR ** PDF flag for trunk size is out of range.",
     ""},
    {"ice under physical optics",
     "bare_soil",
     {{"ground.input", 14, 25, 25, "3"}},
     "ground.input:78:18-19: surface model code: 2: must be 0 (specular) over ice",
     50,
     "*** ERROR ** ONLY SOIL SURFACE ALLOWED FOR BACKSCATTER",
     ""},
    {"frozen soil",
     "forest_stand",
     {{"environment.input", 14, 17, 21, "-5.0"}, {"environment.input", 14, 43, 47, "-5.0"}},
     "environment.input:14:17-21: soil temp.: -5: must be above 0 degrees C: the soil permittivity model has "
     "no "
     "frozen soil",
     40,
     " *** ERROR ***  soil gravometric moiture not yet incorporated for frozen soil.",
     ""},
};

TEST(StageStops, CheckRefusesAndARunStopsBeforeAnyOutputFile) {
    for (const StopCase& c : stop_cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = testing::scratch_dir(std::string("StageStops_") + c.name);
        const fs::path deck = testing::example_deck(root, c.example, c.edits);
        const std::string refused = "tarven: " + c.line + "\n";

        const auto check = testing::run_tarven(deck, "", "--check");
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.out, verdict_no);
        const std::string what_a_run_does =
            c.error_code != 0 ? "tarven: error " + std::to_string(c.error_code) + ": " + c.message + "\n"
                              : "tarven: console:" + c.console_line + "\n";
        EXPECT_EQ(testing::without_notices(check.err), refused + what_a_run_does);
        EXPECT_TRUE(fs::is_empty(root / "output_dir"));

        const auto run = testing::run_tarven(deck);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.console_line.empty() ? "" : c.console_line + "\n");
        const std::string logged = c.error_code != 0
                                       ? "tarven: stopped with error " + std::to_string(c.error_code) +
                                             ", logged in ../output_dir/error_messages.output\n"
                                       : "";
        EXPECT_EQ(run.err, refused + logged);  // no warning, no opening line: the run never started
        EXPECT_FALSE(fs::exists(root / "output_dir" / "forest_sigma_like.out"));
        if (c.error_code != 0) {
            EXPECT_EQ(testing::read_text(root / "output_dir" / "error_messages.output"), c.message + "\n");
        } else {
            EXPECT_TRUE(fs::is_empty(root / "output_dir"));
        }
    }
}

// Codes that the run never evaluates: of trunks that are absent, and a size code of trunks that
// are not size-averaged. They, and an unchanged example, run.
TEST(StageStops, CodesTheRunNeverEvaluatesAreNotRefused) {
    const struct {
        const char* name;
        const char* example;
        std::vector<DeckEdit> edits;
    } cases[] = {
        {"an unchanged example", "forest_stand", {}},
        {"trunk orientation 5 without trunks", "bare_soil", {{trunk_file, 76, 18, 19, "5"}}},
        {"trunk size code 5 with the single trunk", "forest_stand", {{trunk_file, 83, 18, 19, "5"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = testing::scratch_dir(std::string("StageStops_runs_") + c.name);
        const fs::path deck = testing::example_deck(root, c.example, c.edits);
        const auto check = testing::run_tarven(deck, "", "--check");
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_TRUE(ends_with(check.out, "The deck would run.\n")) << check.out;
        EXPECT_EQ(testing::without_notices(check.err), "");
        EXPECT_TRUE(fs::is_empty(root / "output_dir"));  // the check's trial file is gone
        const auto run = testing::run_tarven(deck);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(root / "output_dir" / "forest_sigma_like.out"));
    }
}

// With two stops the run makes the one of the stage it meets first, the crown layer's before the
// output's; --check names both.
TEST(StageStops, TheRunStopsOnTheFirstStageThatMeetsOne) {
    const fs::path root = testing::scratch_dir("StageStops_two");
    const fs::path deck = testing::example_deck(
        root, "forest_stand", {{"ground.input", 78, 18, 19, "7"}, {"leaf.input", 51, 18, 19, "0"}});
    const std::string lines =
        "tarven: leaf.input:51:18-19: leaf orientation code: 0: must be 1 to 7\n"
        "tarven: ground.input:78:18-19: surface model code: 7: must be 0 (specular), 1 (geometrical optics), "
        "2 "
        "(physical optics), 3 (small perturbation) or 4 (empirical)\n";
    const auto check = testing::run_tarven(deck, "", "--check");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(testing::without_notices(check.err),
              lines + "tarven: error 111: *** ERROR ** PDF flag for leaves is out of range.\n");
    const auto run = testing::run_tarven(deck);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              lines + "tarven: stopped with error 111, logged in ../output_dir/error_messages.output\n");
}

// --check of a deck that would run, into an output directory a run could not use.
TEST(StageStops, CheckRefusesAnOutputDirectoryThatIsUnwritableOrLocked) {
    const fs::path root = testing::scratch_dir("StageStops_output_dir");
    const fs::path deck = testing::example_deck(root, "bare_soil", {});
    const fs::path output_dir = root / "output_dir";

    // Unwritable: a read-only directory (root writes there anyway) and /proc, where creating a
    // file fails for root too.
    std::vector<std::string> unwritable = {"/proc"};
    const fs::path read_only = root / "read_only";
    fs::create_directories(read_only);
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) unwritable.push_back(read_only.string());
    for (const std::string& dir : unwritable) {
        SCOPED_TRACE(dir);
        const auto check = testing::run_tarven(deck, "", "--check --output " + dir);
        EXPECT_EQ(check.status, 1);
        EXPECT_TRUE(ends_with(check.out, verdict_no)) << check.out;
        const std::string refusal = "tarven: the output directory " + dir + " is not writable: ";
        EXPECT_EQ(testing::without_notices(check.err).rfind(refusal, 0), 0u) << check.err;
    }
    fs::permissions(read_only, fs::perms::owner_all);

    // Locked by a run (this process holds the lock): the run's own refusal, and nothing is left
    // in the directory.
    {
        const OutputDirectoryLock lock(output_dir);
        const auto check = testing::run_tarven(deck, "", "--check");
        EXPECT_EQ(check.status, 1);
        EXPECT_TRUE(ends_with(check.out, verdict_no)) << check.out;
        EXPECT_EQ(testing::without_notices(check.err),
                  "tarven: the output directory ../output_dir is in use by process " +
                      std::to_string(::getpid()) +
                      " (tarven_tests), another run; wait for it to end or give this run another --output\n");
        EXPECT_TRUE(fs::is_empty(output_dir));
    }
    const auto free_again = testing::run_tarven(deck, "", "--check");
    EXPECT_EQ(free_again.status, 0) << free_again.err;
    EXPECT_TRUE(ends_with(free_again.out, "The deck would run.\n"));
    EXPECT_TRUE(fs::is_empty(output_dir));
}

}  // namespace
}  // namespace tarven
