// --check of a deck that reads well into an output directory that does not exist: the deck
// would not run, and standard error names the directory.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarven
