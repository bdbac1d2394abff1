// --check of a deck that reads well into an output directory that does not exist: the deck
// would not run, and standard error names the directory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

TEST(CheckOutputDirectory, AMissingOutputDirectoryMeansTheDeckWouldNotRun) {
    const struct {
        const char* arguments;
        const char* directory;  // as the command line names it, from the deck directory
    } cases[] = {
        {"--check --output missing", "missing"},
        {"--check", "../output_dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto root = testing::scratch_dir("CheckOutputDirectory");
        std::filesystem::copy(std::filesystem::path(TARVEN_EXAMPLES_DIR) / "bare_soil", root / "deck");
        const auto run = testing::run_tarven(root / "deck", "", c.arguments);
        EXPECT_EQ(run.status, 1);
        const std::string verdict = "The deck would not run.\n";
        ASSERT_GE(run.out.size(), verdict.size()) << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - verdict.size()), verdict) << run.out;
        EXPECT_EQ(run.out.find("The deck would run."), std::string::npos) << run.out;
        EXPECT_EQ(testing::without_notices(run.err), std::string("tarven: the output directory ") +
                                                         c.directory +
                                                         " does not exist; create it before the run\n");
        EXPECT_FALSE(std::filesystem::exists(root / "deck" / c.directory));
    }
}

// A directory where the run opens a file of its own (its console log, a file's temporary name):
// --check and the run refuse the deck alike, before the first combination.
TEST(CheckOutputDirectory, ADirectoryInThePlaceOfAFileTheRunOpensIsFoundByCheckAsByTheRun) {
    for (const char* name : {"console.log", "results.csv.partial", "forest_trans.out.partial"}) {
        SCOPED_TRACE(name);
        const auto root = testing::scratch_dir("CheckOutputDirectory_directory");
        std::filesystem::copy(std::filesystem::path(TARVEN_EXAMPLES_DIR) / "bare_soil", root / "deck");
        std::filesystem::create_directories(root / "output_dir" / name);
        const std::string refusal = std::string("tarven: ../output_dir/") + name +
                                    " exists and cannot be written: it is a directory\n";
        for (const char* arguments : {"--check", "--quiet"}) {
            const auto run = testing::run_tarven(root / "deck", "", arguments);
            EXPECT_EQ(run.status, 1) << arguments;
            EXPECT_EQ(testing::without_notices(run.err), refusal) << arguments;
        }
        EXPECT_FALSE(std::filesystem::exists(root / "output_dir" / "manifest.json"));
    }
}

// A FIFO where the run writes a file of its own in place (its console log, a temporary name, the
// error log): --check and the run refuse it alike at once, where the run would otherwise wait for
// ever for a process to read it. A deck error logged into a FIFO is refused the same way.
TEST(CheckOutputDirectory, AFifoInThePlaceOfAFileTheRunWritesIsRefusedAtOnceByCheckAsByTheRun) {
    const std::string not_regular = ": it is not a regular file (a FIFO, a device or a socket)\n";
    const struct {
        const char* name;
        std::string refusal;
    } cases[] = {
        {"console.log", " exists and cannot be written" + not_regular},
        {"layers.csv.partial", " exists and cannot be written" + not_regular},
        {"manifest.json.partial", " exists and cannot be written" + not_regular},
        {"error_messages.output",
         " exists and cannot be written, so a deck error could not be logged" + not_regular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = testing::scratch_dir("CheckOutputDirectory_fifo");
        std::filesystem::copy(std::filesystem::path(TARVEN_EXAMPLES_DIR) / "bare_soil", root / "deck");
        std::filesystem::create_directories(root / "output_dir");
        ASSERT_EQ(::mkfifo((root / "output_dir" / c.name).c_str(), 0600), 0);
        for (const char* arguments : {"--check", "--quiet"}) {
            const auto run = testing::run_tarven(root / "deck", "timeout -k 5 60", arguments);
            EXPECT_EQ(run.status, 1) << arguments;
            EXPECT_EQ(testing::without_notices(run.err),
                      std::string("tarven: ../output_dir/") + c.name + c.refusal)
                << arguments;
        }
        EXPECT_TRUE(std::filesystem::is_fifo(root / "output_dir" / c.name));
    }
    // A deck error, found before the output directory is looked at, is logged into no FIFO.
    const auto root = testing::scratch_dir("CheckOutputDirectory_fifo_log");
    std::filesystem::copy(std::filesystem::path(TARVEN_EXAMPLES_DIR) / "bare_soil", root / "deck");
    std::filesystem::create_directories(root / "output_dir");
    ASSERT_EQ(::mkfifo((root / "output_dir" / "error_messages.output").c_str(), 0600), 0);
    std::string sensor = testing::read_text(root / "deck" / "sensor.input");
    // The look angle's step and table code: a zero step short of STOP, error 20.
    const std::string step = "10.00        0", zero_step = " 0.00        0";
    const std::size_t at = sensor.find(step);
    ASSERT_NE(at, std::string::npos);
    sensor.replace(at, step.size(), zero_step);
    std::ofstream(root / "deck" / "sensor.input", std::ios::binary | std::ios::trunc) << sensor;
    const auto run = testing::run_tarven(root / "deck", "timeout -k 5 60", "--quiet");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tarven: cannot write ../output_dir/error_messages.output" + not_regular),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace tarven
