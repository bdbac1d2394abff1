// What an interrupted run says: the combination its line names is the last one its files and its
// manifest hold, in order and side by side; and a second signal ends the process at once, without
// a word, its running manifest left for --resume.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "safety/manifest.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/paced_run.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;
using testing::PacedRun;

// Bare soil at 61 look angles inside 41 soil moistures inside 3 frequencies: 7503 combinations of
// microseconds and about 30 bytes of console text each, which several threads compute in blocks
// of many, a round of blocks written while the next is computed.
fs::path many_cheap_combinations(const fs::path& root) {
    using testing::overwrite;
    return testing::example_deck(
        root, "bare_soil",
        {overwrite("sensor.input", 21, 17, " 0.00"), overwrite("sensor.input", 21, 67, " 1.00"),
         overwrite("ground.input", 23, 18, "0.0500"), overwrite("ground.input", 23, 43, "0.4500"),
         overwrite("ground.input", 23, 68, "0.0100"), overwrite("parameter_nesting.input", 16, 23, "  3")});
}

// The number at the start of `text`, or -1.
int leading_number(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    return digits == 0 ? -1 : std::stoi(text.substr(0, digits));
}

// Interrupted once the console shows combination 101, long after the first round of blocks is
// written: the line names the combination the manifest counts, the last whose rows the files hold
// and the last the console shows. The console paces the run to within some 16 kB of text (500
// combinations) of what the test has read, so that it is interrupted long before its end.
class InterruptMessage : public ::testing::TestWithParam<const char*> {};

TEST_P(InterruptMessage, NamesTheLastCombinationTheFilesHold) {
    const std::string threads = GetParam();
    const fs::path root = testing::scratch_dir("InterruptMessage_threads" + threads);
    const fs::path deck = many_cheap_combinations(root);
    const fs::path output_dir = root / "output_dir";
    PacedRun paced = testing::start_paced(deck, {"--quiet", "--threads", threads});
    const int status = testing::interrupt_paced(paced, 100, SIGINT);
    const std::string err = testing::read_text(paced.started.err);
    ASSERT_EQ(status, 128 + SIGINT) << err;

    const std::string opening = "tarven: interrupted by SIGINT after combination ";
    const std::size_t at = err.find(opening);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string rest = err.substr(at + opening.size());
    const int said = leading_number(rest);
    EXPECT_EQ(rest.substr(std::to_string(said).size(), 8), " of 7503") << err;
    EXPECT_GE(said, 100) << err;
    EXPECT_LT(said, 7503) << err;

    std::string why;
    const std::optional<RunManifest> manifest = read_manifest(output_dir, why);
    ASSERT_TRUE(manifest) << why;
    EXPECT_EQ(manifest->status, "interrupted by SIGINT");
    EXPECT_EQ(manifest->combinations_completed, said) << err;

    // One row of layers.csv and eight of results.csv (one per term) for each combination written.
    const std::vector<std::string> layers = testing::read_lines(output_dir / "layers.csv.partial");
    EXPECT_EQ(static_cast<int>(layers.size()), 1 + said);
    const std::vector<std::string> results = testing::read_lines(output_dir / "results.csv.partial");
    ASSERT_EQ(static_cast<int>(results.size()), 1 + 8 * said);
    EXPECT_EQ(leading_number(results.back()), said) << results.back();

    const std::size_t shown = paced.text.rfind("\nI = ");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_EQ(leading_number(paced.text.substr(shown + 5)), said);
}

INSTANTIATE_TEST_SUITE_P(InterruptMessages, InterruptMessage, ::testing::Values("1", "4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "1" ? std::string("InOrder")
                                                                   : std::string("SideBySide");
                         });

// The pine age series prints more than 24 kB of console text for each combination, more than the
// pipe's page, the run's output buffer and the test's last read together: once the test has read
// "I = 2" and reads no more, the run cannot finish the combination, let alone end. The first
// SIGINT asks it to end after the combination; the handler gives the signal its default action
// back, which the test sees in the process's status; the second SIGINT then kills the process
// there, with no line and the manifest the run keeps up to date as it goes.
TEST(InterruptMessages, ASecondSigintEndsTheProcessAtOnce) {
    const fs::path root = testing::scratch_dir("InterruptMessages_second_sigint");
    const fs::path deck = testing::example_deck(root, "pine_age_series", {});
    PacedRun paced = testing::start_paced(deck, {"--quiet", "--threads", "1"});
    ASSERT_TRUE(testing::read_console_until(paced, "\nI = 2\n"));
    ::kill(paced.started.pid, SIGINT);
    ASSERT_TRUE(testing::wait_until_taken(paced, SIGINT)) << "the first SIGINT was not taken";
    bool caught = true;
    while ((caught = testing::signal_caught(paced.started.pid, SIGINT)) &&
           std::chrono::steady_clock::now() < paced.until)
        std::this_thread::yield();
    ASSERT_FALSE(caught) << "the run still handles SIGINT after the first";
    ::kill(paced.started.pid, SIGINT);
    const int status = testing::finish_paced(paced);
    const std::string err = testing::read_text(paced.started.err);
    EXPECT_EQ(status, -SIGINT) << err;
    EXPECT_EQ(err.find("interrupted by"), std::string::npos) << err;
    EXPECT_EQ(paced.text.find("\nI = 3\n"), std::string::npos);
    std::string why;
    const std::optional<RunManifest> manifest = read_manifest(root / "output_dir", why);
    ASSERT_TRUE(manifest) << why;
    EXPECT_EQ(manifest->status, "running");
}

}  // namespace
}  // namespace tarven
