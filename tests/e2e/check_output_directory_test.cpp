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

}  // namespace
}  // namespace tarven
