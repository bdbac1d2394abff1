// tarven retrieve: the observation file is read whole, so only a regular file of bounded size is
// read (a device, a FIFO or a directory given by mistake is refused with its name before
// anything is read: reading /dev/zero would never end); its files are written whole and renamed,
// so a retrieval that fails leaves those of the one before.
#include "cli/subcommands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

TEST(RetrieveCommand, AnObservationFileThatIsNoRegularFileIsRefusedByName) {
    const auto root = testing::scratch_dir("RetrieveCommand_observed");
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "cannot read /dev/zero: it is not a regular file (a device, a FIFO or a socket)"},
        {(root / "fifo").string(), ": it is not a regular file (a device, a FIFO or a socket)"},
        {root.string(), "cannot read " + root.string() + ": it is a directory"},
    };
    for (const auto& [observed, refusal] : cases) {
        SCOPED_TRACE(observed);
        std::ostringstream out, diagnostics;
        const int status = retrieve_command(
            {"--table", (root / "results.nc").string(), "--observed", observed, "--output", root.string()},
            out, diagnostics);
        EXPECT_EQ(status, 1);
        EXPECT_NE(diagnostics.str().find(refusal), std::string::npos) << diagnostics.str();
    }
}

TEST(RetrieveCommand, AFailedRetrievalLeavesTheFilesOfTheOneBefore) {
    const auto root = testing::scratch_dir("RetrieveCommand_failed");
    const auto deck = testing::example_deck(root, "bare_soil", {});
    ASSERT_EQ(testing::run_tarven(deck, "", "--quiet --formats netcdf").status, 0);
    std::ofstream(root / "observed.csv") << "sigma0_hh_db,sigma0_vv_db\n-12.5,-11.0\n";
    const std::vector<std::string> words{"--table",    (root / "output_dir" / "results.nc").string(),
                                         "--observed", (root / "observed.csv").string(),
                                         "--output",   root.string()};
    std::ostringstream out, diagnostics;
    ASSERT_EQ(retrieve_command(words, out, diagnostics), 0) << diagnostics.str();
    const std::string csv = testing::read_text(root / "retrieval.csv");
    const std::string nc = testing::read_text(root / "retrieval.nc");
    EXPECT_FALSE(std::filesystem::exists(root / "retrieval.csv.partial"));
    EXPECT_FALSE(std::filesystem::exists(root / "retrieval.nc.partial"));

    // The netCDF file cannot be created: a directory holds its temporary name.
    std::filesystem::create_directories(root / "retrieval.nc.partial" / "in_the_way");
    std::ofstream(root / "observed.csv") << "sigma0_hh_db,sigma0_vv_db\n-14.5,-13.0\n";
    std::ostringstream again_out, again_diagnostics;
    EXPECT_EQ(retrieve_command(words, again_out, again_diagnostics), 1);
    EXPECT_NE(again_diagnostics.str().find("tarven: retrieve: failed writing " +
                                           (root / "retrieval.nc.partial").string()),
              std::string::npos)
        << again_diagnostics.str();
    EXPECT_EQ(testing::read_text(root / "retrieval.csv"), csv);
    EXPECT_EQ(testing::read_text(root / "retrieval.nc"), nc);
    EXPECT_FALSE(std::filesystem::exists(root / "retrieval.csv.partial"));
}

}  // namespace
}  // namespace tarven
