// A stop in a remembered stage that later combinations share, on four threads: the combinations
// side by side that wait for the stage's result while another computes it each meet the stop in
// turn, so that the run ends with it as one thread ends (its exit status, its line, the files
// written before it), and SIGTERM ends such a run. Each run is bounded: a run that waits for a
// result no worker computes any more is killed, and the test fails, within a minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "records/configuration.hpp"
#include "support/deck.hpp"
#include "support/output_files.hpp"
#include "support/paced_run.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;
using testing::Deck;
namespace cols = testing::columns;

// The longest a run of these decks may take before it counts as hung.
constexpr int run_limit_seconds = 60;
constexpr auto run_limit = std::chrono::seconds(run_limit_seconds);

// Trunks, primary branches 0.5 cm across and leaves 6 cm thick and 5 cm across over bare soil:
// 6 branch lengths inside 3 soil moistures inside 5 GHz and then 2 GHz, 36 combinations. At 5 GHz
// the leaves are plates of physical optics; at 2 GHz they are Rayleigh discs, which need a leaf
// thinner than its diameter, so that the 18 combinations at 2 GHz share the leaves the model
// refuses. The first six combinations at each frequency compute the branches of their length and
// print their orientations, kilobytes of console text before the first combination at 2 GHz. The blocks
// of combinations after the first at 2 GHz take the trunks and the leaves at 2 GHz from the memo
// (their combination before had them too): the trunks, a longer computation, hold them there
// until one of them has them, and then they all ask for the leaves.
fs::path refused_leaves(const std::string& name) {
    Deck deck = Deck::bare_soil();
    deck.quantity("sensor.input", 14, cols::sensor, "0.00", "0.00", "0.00", 1).value_block({"5.0", "2.0"});
    deck.level(2, 3);
    deck.quantity("ground.input", 23, cols::moisture, "0.10", "0.30", "0.10", 0).level(3, 2);
    deck.with_constituent(constituent::trunk)
        .with_constituent(constituent::br1)
        .with_constituent(constituent::leaf);
    deck.quantity("branch_primary.input", 36, cols::branch_diameter, "0.50", "0.50", "0.0", 0);
    deck.quantity("branch_primary.input", 29, cols::branch_length, "0.20", "0.70", "0.10", 0).level(29, 1);
    deck.quantity("leaf.input", 28, cols::leaf_thickness, "6.00", "6.00", "0.0", 0);
    return deck.write(testing::scratch_dir("SharedStop_" + name));
}

// The stop at the first combination at 2 GHz, the 19th, with the 18 before it written.
const std::string refusal =
    "tarven: leaf.input:28: leaf thickness (cm): 6: the Rayleigh disc needs a leaf thinner than its diameter "
    "(diameter 5 cm)\n"
    "tarven: the output files of this run are kept in ../output_dir as *.partial, whole up to combination 18 "
    "of 36; manifest.json says how the run ended\n";

// The files of an output directory by name, the console left out: a remembered stage prints
// nothing, so the console shows which worker computed it.
std::vector<std::pair<std::string, std::string>> files_of(const fs::path& output_dir) {
    return testing::comparable_output_files(output_dir, testing::ConsoleLog::left_out);
}

// Four threads end as one: the stop's exit status and lines, and the files of the 18 combinations
// before it (the manifest says how the run ended).
TEST(SharedStop, FourThreadsEndWithTheStopOfOneThread) {
    const std::string bounded = "timeout -s KILL " + std::to_string(run_limit_seconds);
    const fs::path one = refused_leaves("one_thread");
    const auto alone = testing::run_tarven(one, bounded, "--quiet --threads 1");
    ASSERT_EQ(alone.status, 1) << alone.err;
    EXPECT_EQ(testing::without_notices(alone.err), refusal);
    const fs::path four = refused_leaves("four_threads");
    const auto side_by_side = testing::run_tarven(four, bounded, "--quiet --threads 4");
    ASSERT_NE(side_by_side.status, 128 + SIGKILL)
        << "the run did not end within " << run_limit_seconds << " s";
    EXPECT_EQ(side_by_side.status, 1) << side_by_side.err;
    EXPECT_EQ(testing::without_notices(side_by_side.err), refusal);
    const auto expected = files_of(one.parent_path() / "output_dir");
    const auto actual = files_of(four.parent_path() / "output_dir");
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(actual[n].first, expected[n].first);
        EXPECT_TRUE(actual[n].second == expected[n].second) << expected[n].first << " differs";
    }
}

// SIGTERM while the run writes the combinations before the stop, which its workers have met by
// then: it ends the run as it ends an interrupted run. (A run whose workers wait for leaves no
// worker computes any more writes nothing: the test fails on the run's time.)
TEST(SharedStop, SigtermEndsTheRun) {
    testing::PacedRun run =
        testing::start_paced(refused_leaves("sigterm"), {"--quiet", "--threads", "4"}, run_limit);
    ASSERT_TRUE(testing::read_console_until(run, "\nI = 2\n"));
    ::kill(run.started.pid, SIGTERM);
    const int status = testing::finish_paced(run);
    const std::string err = testing::read_text(run.started.err);
    EXPECT_EQ(status, 128 + SIGTERM) << err;
    const std::size_t line = err.find("tarven: interrupted by SIGTERM after combination ");
    ASSERT_NE(line, std::string::npos) << err;
    EXPECT_EQ(err.find('\n', line), err.size() - 1) << err;  // the last line
}

}  // namespace
}  // namespace tarven
