// Decks whose physics the unit tests pin reproduce their output files byte for byte; a
// deliberate change regenerates them with tests/fixtures/golden/regenerate.
#include <gtest/gtest.h>

#include <future>

#include "output/write_data.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

// A bundled example, or a deck of the test fixtures.
std::filesystem::path deck_source(const std::string& deck) {
    const auto example = std::filesystem::path(TARVEN_EXAMPLES_DIR) / deck;
    return std::filesystem::exists(example) ? example
                                            : std::filesystem::path(TARVEN_FIXTURES_DIR) / "decks" / deck;
}

class Golden : public ::testing::TestWithParam<const char*> {};

// The output files and the console text of the deck run on `threads` threads.
struct DeckRun {
    std::filesystem::path output_dir;
    std::string console;
};
// Seven threads are asked for on the command line, with the other options that must not change
// a fixed-format file; fewer through TARVEN_THREADS. One and seven threads run without the stage
// memo, whose hits print nothing: their console text is that of the stages as each combination
// computes them, whatever the threads.
DeckRun run_deck(const std::string& deck, int threads) {
    const auto root = testing::scratch_dir("Golden_" + deck + "_" + std::to_string(threads));
    std::filesystem::create_directories(root / "output_dir");
    std::filesystem::copy(deck_source(deck), root / "deck");
    const std::string options = "--threads 7 --cache-mb 0 --quiet --no-csv --deck . --output ../output_dir";
    const auto run = threads == 7
                         ? testing::run_tarven(root / "deck", "", options)
                         : testing::run_tarven(root / "deck", "TARVEN_THREADS=" + std::to_string(threads),
                                               threads == 1 ? "--cache-mb 0" : "");
    EXPECT_EQ(run.status, 0) << run.err;
    return {root / "output_dir", testing::read_text(root / "output_dir" / "console.log")};
}

void expect_same_files(const std::filesystem::path& expected_dir, const std::filesystem::path& actual_dir) {
    for (const OutputFile& file : output_files) {
        const auto expected = testing::read_lines(expected_dir / file.name);
        const auto actual = testing::read_lines(actual_dir / file.name);
        ASSERT_EQ(actual.size(), expected.size()) << file.name;
        for (std::size_t n = 0; n < expected.size(); ++n) {
            ASSERT_EQ(actual[n], expected[n]) << file.name << " line " << n + 1;
        }
    }
}

// Byte for byte the golden files on 1 and 7 threads, with the same console text.
TEST_P(Golden, OutputFilesAreUnchangedOnOneAndSevenThreads) {
    const auto golden = std::filesystem::path(TARVEN_FIXTURES_DIR) / "golden" / GetParam();
    // The two runs side by side: the one-thread run is the longest of the suite.
    auto seven_run = std::async(std::launch::async, [this] { return run_deck(GetParam(), 7); });
    const DeckRun one = run_deck(GetParam(), 1);
    const DeckRun seven = seven_run.get();
    expect_same_files(golden, one.output_dir);
    expect_same_files(golden, seven.output_dir);
    EXPECT_EQ(seven.console, one.console);
}

// Byte for byte the golden files on 2 threads with the memo (a test of its own, so that the runs
// of a deck go side by side).
TEST_P(Golden, OutputFilesAreUnchangedOnTwoThreadsWithTheMemo) {
    const auto golden = std::filesystem::path(TARVEN_FIXTURES_DIR) / "golden" / GetParam();
    expect_same_files(golden, run_deck(GetParam(), 2).output_dir);
}

// Bare soil; trunks under six branch classes; trunks, branches and leaves; trunks, branches and
// needles; tilted trunks of a diameter histogram; trunks and branches over snow-covered soil;
// trunks and leaves over standing water; an age series of pine stands over the soil mixing model.
INSTANTIATE_TEST_SUITE_P(Decks, Golden,
                         ::testing::Values("bare_soil", "broadleaf_c_band", "forest_stand", "conifer_stand",
                                           "tilted_trunks_histogram", "snow_on_soil", "standing_water",
                                           "pine_age_series"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
}  // namespace tarven
