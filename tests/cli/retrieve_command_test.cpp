// The observation file of `tarven retrieve` is read whole, so only a regular file of bounded
// size is read: a device, a FIFO or a directory given by mistake is refused with its name
// before anything is read (reading /dev/zero would never end).
#include "cli/subcommands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "support/deck.hpp"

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

}  // namespace
}  // namespace tarven
