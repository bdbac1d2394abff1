// The size of a sweep is checked from its plan before any output file is opened: a sweep with
// more combinations than a long long holds is counted as such and never runs; more than 100
// million combinations or 10 GB of output, or output beyond the free space of the output
// directory, run only with --force. --check shows what a run with the same options would do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "run/progress.hpp"
#include "safety/size_guards.hpp"
#include "support/check_report.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::DeckEdit;
namespace cols = testing::columns;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A range START to STOP by STEP (table code 0) of a quantity line, at loop level `level` of
// variable j.
void sweep(std::vector<DeckEdit>& edits, const std::string& file, int line, const testing::QuantityColumns& c,
           const std::string& start, const std::string& stop, const std::string& step, int j, int level) {
    edits.push_back({file, line, c.start_first, c.start_last, start});
    edits.push_back({file, line, c.stop_first, c.stop_last, stop});
    edits.push_back({file, line, c.step_first, c.step_last, step});
    edits.push_back({file, line, c.code_first, c.code_last, "0"});
    edits.push_back({"parameter_nesting.input", 13 + j, 23, 25, std::to_string(level)});
}

// Look angle (10000 values) and frequency (40001) of the bare-soil example: 400 million
// combinations, about 3 TB of output.
std::vector<DeckEdit> large_sweep() {
    std::vector<DeckEdit> edits;
    sweep(edits, "sensor.input", 21, cols::sensor, "0.000", "89.99", "0.009", 1, 1);
    sweep(edits, "sensor.input", 14, cols::sensor, "1.000", "41.00", "0.001", 2, 2);
    return edits;
}

TEST(RunSize, SweepBeyondALongLongIsCountedAsSuchAndNeverRuns) {
    // Four quantities of about 10000 values and one of two million: about 2e22 combinations.
    std::vector<DeckEdit> edits = large_sweep();
    sweep(edits, "environment.input", 14, cols::environment, "1.000", "50.99", "0.005", 30, 3);
    sweep(edits, "ground.input", 30, cols::rms_height, "0.0010", "10.000", "0.0010", 4, 4);
    sweep(edits, "ground.input", 37, cols::correlation, "1.", "2000000.", "1.", 5, 5);
    const auto root = testing::scratch_dir("RunSize_beyond");
    const auto deck = testing::example_deck(root, "bare_soil", edits);
    const std::string refusal =
        "tarven: the sweep has more than 9223372036854775807 combinations, more than a run "
        "can count (2147483647); sweep fewer values\n";

    const auto check = testing::run_tarven(deck, "", "--check --force");
    EXPECT_EQ(check.status, 1);
    // The values shown of a range of two million are its first and last five, not walked to.
    EXPECT_TRUE(has(check.out,
                    "  level 5: corr. length (variable 5, cm): 1 2 3 4 5 ... 1999996 1999997 1999998 "
                    "1999999 2000000 (2000000 values)\n"))
        << check.out;
    EXPECT_TRUE(has(check.out, "\nCombinations: more than 9223372036854775807 in ")) << check.out;
    EXPECT_TRUE(has(check.out, "\nOutput: more than ")) << check.out;
    EXPECT_TRUE(has(check.out, "\nThe deck would not run.\n")) << check.out;
    EXPECT_TRUE(has(check.err, refusal)) << check.err;

    const auto run = testing::run_tarven(deck, "", "--force");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(has(run.err, refusal)) << run.err;
    EXPECT_FALSE(has(run.err, "tarven: run of ")) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(root / "output_dir"));
}

TEST(RunSize, LargeSweepStartsOnlyWithForce) {
    const auto root = testing::scratch_dir("RunSize_large");
    const auto deck = testing::example_deck(root, "bare_soil", large_sweep());
    const std::string refusal = "tarven: the run would make 400010000 combinations and about ";
    const std::string advice =
        " fixed-format, about 326.2 GB CSV), more than 100000000 combinations or 10.0 GB; give "
        "--force to start it anyway\n";

    const auto run = testing::run_tarven(deck);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(has(run.err, refusal) && has(run.err, advice)) << run.err;
    EXPECT_FALSE(has(run.err, "tarven: run of ")) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(root / "output_dir"));

    const auto check = testing::run_tarven(deck, "", "--check");
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(has(check.out, "Combinations: 400010000 in 40001 families\n")) << check.out;
    EXPECT_TRUE(has(check.out, "\nThe deck would run only with --force.\n")) << check.out;
    EXPECT_TRUE(has(check.err, refusal) && has(check.err, advice)) << check.err;

    const auto forced = testing::run_tarven(deck, "", "--check --force");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(has(forced.out, "\nThe deck would run.\n")) << forced.out;
    EXPECT_FALSE(has(forced.err, refusal)) << forced.err;
}

TEST(RunSize, OutputBeyondTheFreeSpaceStartsOnlyWithForceAndWarns) {
    const auto root = testing::scratch_dir("RunSize_free_space");
    const auto deck = testing::example_deck(root, "bare_soil", large_sweep());
    const std::optional<long long> free = free_bytes(root / "output_dir");
    // About 2.4 TB: more than a test machine has free, or the case cannot be made here.
    if (!free || *free > 2'000'000'000'000) GTEST_SKIP() << "the output directory has more than 2 TB free";
    const std::string needed = "the output, about ";
    const std::string room = " free on the file system of ../output_dir";

    const std::string refusal = room + "; free some space or give --force to start it anyway\n";
    const auto run = testing::run_tarven(deck);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.err, "tarven: " + needed) && has(run.err, refusal)) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(root / "output_dir"));
    const auto check = testing::run_tarven(deck, "", "--check");
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(has(check.err, "tarven: " + needed) && has(check.err, refusal)) << check.err;

    // A forced run would start: --check --force shows it, with the warning.

    const auto forced = testing::run_tarven(deck, "", "--check --force");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(has(forced.err, "tarven: warning: " + needed) && has(forced.err, room + "\n")) << forced.err;
    EXPECT_TRUE(has(forced.out, "\nThe deck would run.\n")) << forced.out;
}

// The bytes of a --check line "Output: <lead>1.5 kB of <what>..." (0 and a failure when none).
double announced_bytes(const std::string& out, const std::string& lead, const std::string& what) {
    if (const auto size = testing::announced_size(out, lead, what)) return size->bytes;
    ADD_FAILURE() << "no \"" << lead << "... of " << what << "\" in " << out;
    return 0.0;
}

std::uintmax_t bytes_of(const std::filesystem::path& dir, const std::vector<std::string>& names) {
    std::uintmax_t total = 0;
    for (const std::string& name : names) total += std::filesystem::file_size(dir / name);
    return total;
}

// The decks the estimate is held to: every bundled example and every golden deck, from bare soil
// to trunks under six branch classes.
std::vector<std::filesystem::path> sized_decks() {
    std::vector<std::filesystem::path> decks;
    for (const auto& example : std::filesystem::directory_iterator(TARVEN_EXAMPLES_DIR)) {
        if (std::filesystem::exists(example.path() / "configuration.input")) decks.push_back(example.path());
    }
    for (const auto& golden : std::filesystem::directory_iterator(TARVEN_FIXTURES_DIR "/golden")) {
        const auto fixture = std::filesystem::path(TARVEN_FIXTURES_DIR) / "decks" / golden.path().filename();
        if (golden.is_directory() && std::filesystem::exists(fixture)) decks.push_back(fixture);
    }
    std::sort(decks.begin(), decks.end());
    return decks;
}

// The sizes --check announces against the files a run writes, and the run's first line against
// --check. The fixed-format files are counted exactly; the CSV files, whose numbers print in 1 to
// 14 characters, from the rows of the first combination, within 5 % of what is written;
// results.nc no larger than announced, every variable counted with its chunk index. The
// announcement rounds to a tenth of its unit.
TEST(RunSize, AnnouncedSizesHoldForEveryBundledAndGoldenDeck) {
    const std::vector<std::filesystem::path> decks = sized_decks();
    ASSERT_GE(decks.size(), 8u);
    for (const auto& source : decks) {
        const std::string name = source.filename().string();
        SCOPED_TRACE(name);
        // A copy: a run leaves its standard output and error beside the deck for a moment.
        const auto root = testing::scratch_dir("RunSize_announced_" + name);
        const auto deck = root / "deck", output = root / "output_dir";
        std::filesystem::copy(source, deck);
        std::filesystem::create_directories(output);
        const std::string formats = " --formats fixed,csv,netcdf --output " + output.string();
        const auto check = testing::run_tarven(deck, "", "--check" + formats);
        ASSERT_EQ(check.status, 0) << check.err;
        const auto run = testing::run_tarven(deck, "", "--quiet" + formats);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> fixed;
        for (const auto& entry : std::filesystem::directory_iterator(output)) {
            const std::string file = entry.path().filename().string();
            if (file.ends_with(".out") || file == "tarven2.data") fixed.push_back(file);
        }
        const double fixed_bytes = static_cast<double>(bytes_of(output, fixed));
        const double announced_fixed = announced_bytes(check.out, "about ", "fixed-format");
        EXPECT_NEAR(announced_fixed, fixed_bytes, 0.001 * fixed_bytes + 50);
        const double csv = static_cast<double>(bytes_of(output, {"results.csv", "layers.csv"}));
        const double announced_csv = announced_bytes(check.out, "about ", "CSV");
        EXPECT_NEAR(announced_csv, csv, 0.05 * csv + 50);
        const double announced_netcdf = announced_bytes(check.out, "at most ", "netCDF");
        EXPECT_LE(static_cast<double>(std::filesystem::file_size(output / "results.nc")),
                  announced_netcdf * 1.001);
        // The run's first line says what --check said.
        const std::string first_line = run.err.substr(run.err.find("tarven: run of "));
        for (const auto& [bytes, part] :
             {std::pair{announced_fixed, " fixed-format"}, std::pair{announced_csv, " CSV"},
              std::pair{announced_netcdf, " netCDF"}}) {
            const std::string text = byte_text(std::llround(bytes)) + part;
            EXPECT_NE(first_line.substr(0, first_line.find('\n')).find(text), std::string::npos)
                << text << " in " << first_line;
        }
    }
}

}  // namespace
}  // namespace tarven
