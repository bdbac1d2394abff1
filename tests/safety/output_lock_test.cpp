// The exclusive lock on an output directory: while one lock holds a directory, a second lock
// on it (another open of the directory, as another run makes) and a real run refuse, naming the
// directory and the holder; another directory is free, and so is this one once the lock is gone.
#include "safety/output_lock.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "common/stop.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

// What taking a lock on `dir` says: empty when it was taken (it is released at once).
std::string refusal(const std::filesystem::path& dir) {
    try {
        OutputDirectoryLock lock(dir);
    } catch (const Stop& stop) {
        return stop.diagnostic;
    }
    return "";
}

std::string in_use(const std::string& dir) {
    return "tarven: the output directory " + dir + " is in use by process " + std::to_string(::getpid()) +
           " (tarven_tests), another run; wait for it to end or give this run another --output";
}

class OutputLockTest : public ::testing::Test {
protected:
    std::filesystem::path root = testing::scratch_dir(
        std::string("OutputLock_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(OutputLockTest, AHeldDirectoryRefusesASecondLockUntilItIsReleased) {
    const auto held = root / "held", other = root / "other";
    std::filesystem::create_directories(held);
    std::filesystem::create_directories(other);
    {
        const OutputDirectoryLock lock(held);
        EXPECT_EQ(refusal(held), in_use(held.string()));
        EXPECT_EQ(refusal(held), in_use(held.string()));  // a refusal leaves the holder's lock alone
        EXPECT_EQ(refusal(other), "");                    // a sibling directory is not locked
    }
    EXPECT_EQ(refusal(held), "");
    EXPECT_EQ(refusal(root / "absent"), "tarven: cannot open the output directory " +
                                            (root / "absent").string() + ": No such file or directory");
}

TEST_F(OutputLockTest, ARunOnTheHeldDirectoryRefusesAndTouchesNothing) {
    const auto deck_dir = testing::Deck::bare_soil().write(root);
    const auto output_dir = root / "output_dir";
    {
        const OutputDirectoryLock lock(output_dir);
        const auto run = testing::run_tarven(deck_dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, in_use("../output_dir") + "\n");
        EXPECT_TRUE(std::filesystem::is_empty(output_dir));
    }
    const auto run = testing::run_tarven(deck_dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::is_empty(output_dir));
}

}  // namespace
}  // namespace tarven
