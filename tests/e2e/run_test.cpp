// The built binary on small decks: console lines, exit status and the error file.
#include <gtest/gtest.h>

#include <map>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "output/output_files.hpp"
#include "records/configuration.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

// Every test works in a directory of its own, named after the test. A run reads its deck below
// `root` and writes to root/output_dir, which the messages call ../output_dir because the binary
// runs inside the deck directory.
class RunTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, when current_test_info() already
    // points to that test, so the name can be read in a member initialiser.
    std::filesystem::path root =
        testing::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Only a path: nothing here creates the file, so a test can check that it is absent or plant
    // an old one. It must stay declared after `root`, since members are initialised in the order
    // of their declaration.
    std::filesystem::path error_file = root / "output_dir" / "error_messages.output";
    // Reads the console lines from the file the run leaves, not from its standard output, so it is
    // of use only after the run has ended.
    std::string console_log() const { return testing::read_text(root / "output_dir" / "console.log"); }
};

using testing::count_of;

// The size a run announces is the size its fixed-format files have.
std::string announced_size(const std::filesystem::path& output_dir) {
    // Adds up the sizes found on disk and prints them with 1 kB as 1000 bytes and one decimal:
    // 12345 bytes give "12.3 kB". The unit is fixed, so the text matches an announcement only
    // while that is given in kB too.
    long long bytes = 0;
    for (const OutputFile& file : output_files) {
        // With an error code the size query does not throw for a file this run did not write. It
        // then returns the largest unsigned value, so the code must be tested before the size is
        // added.
        std::error_code absent;
        const auto size = std::filesystem::file_size(output_dir / file.name, absent);
        if (!absent) bytes += static_cast<long long>(size);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1000.0);
    return text;
}

// The deck has one combination, so the console must show one cycle with its two stages in order.
TEST_F(RunTest, SingleValuedDeckRunsOneCycle) {
    const auto deck_dir = Deck::bare_soil().write(root);
    const auto run = testing::run_tarven(deck_dir);
    EXPECT_EQ(run.status, 0);
    // The size of the fixed-format files is exact (their layouts are fixed); the CSV's is an estimate.
    EXPECT_EQ(run.err.rfind("tarven: run of 1 combination in 1 family, about ", 0), 0u) << run.err;
    // The announcement is made by the run itself, while the expected size is measured afterwards
    // from the files, so this compares a forecast with the result.
    EXPECT_NE(
        run.err.find(" of output (about " + announced_size(root / "output_dir") + " fixed-format, about "),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(" CSV)\n"), std::string::npos) << run.err;
    const std::string console = console_log();
    EXPECT_NE(console.find("TARVEN"), std::string::npos);  // the banner
    // The match takes in the line ends, so no other line may come between the cycle number and the
    // two stages.
    EXPECT_NE(console.find("\n \nI = 1\ncalling crown_layer\ncalling solve_canopy\n"), std::string::npos);
    EXPECT_EQ(count_of(console, "I = "), 1);
    EXPECT_FALSE(std::filesystem::exists(error_file));
}

// Look angles 20 to 40 by 10 make three cycles: 20, 30 and 40. The crown stage may appear once in
// all, the canopy solution three times.
TEST_F(RunTest, CrownStageRunsOnTheFirstCycleOnlyWithoutCrown) {
    Deck deck = Deck::bare_soil();
    deck.quantity("sensor.input", 21, cols::sensor, "20.00", "40.00", "10.00", 0).level(1, 1);
    const auto run = testing::run_tarven(deck.write(root));
    EXPECT_EQ(run.status, 0);
    const std::string console = console_log();
    EXPECT_EQ(count_of(console, "I = "), 3);
    // In the third cycle the canopy line follows the cycle number directly, which shows that the
    // crown stage was left out there and not merely printed elsewhere.
    EXPECT_NE(console.find("I = 3\ncalling solve_canopy\n"), std::string::npos);
    EXPECT_EQ(count_of(console, "calling crown_layer"), 1);
    EXPECT_EQ(count_of(console, "calling solve_canopy"), 3);
}

// The same three angles as in the test above, but with a leaf constituent in the deck the crown
// stage must be called three times instead of once.
TEST_F(RunTest, CrownStageRunsOnEveryAngleWithLeaves) {
    Deck deck = Deck::bare_soil();
    deck.with_constituent(constituent::leaf);
    deck.quantity("sensor.input", 21, cols::sensor, "20.00", "40.00", "10.00", 0).level(1, 1);
    const auto run = testing::run_tarven(deck.write(root));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count_of(console_log(), "calling crown_layer"), 3);
}

// Two bad decks run one after the other in the same directory, and the error file must hold just
// the message of the latest run.
TEST_F(RunTest, LoggedErrorEndsWithStatus1AndOneLine) {
    Deck deck = Deck::bare_soil();
    deck.quantity("sensor.input", 21, cols::sensor, "20.00", "40.00", "0.00", 0);
    const auto deck_dir = deck.write(root);
    // Planted before the run, so that the exact comparison of the error file below also proves
    // that old text is replaced and not added to.
    std::ofstream(error_file) << "stale line from an earlier run\n";
    const auto run = testing::run_tarven(deck_dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Standard error is compared whole: first the place and the reason, with 67-71 as the columns
    // of the step field, then the error number and where it was logged.
    EXPECT_EQ(
        run.err,
        "tarven: sensor.input:21:67-71: look angle step: 0: a step of 0 gives one value, so STOP (40) must "
        "equal START (20)\n"
        "tarven: stopped with error 20, logged in ../output_dir/error_messages.output\n");
    EXPECT_EQ(testing::read_text(error_file), " *** ERROR *** DELTA value is equal to zero \n");

    // The second deck is written over the first, so `deck_dir` still names the right directory.
    // Its error file must no longer hold the DELTA message.
    deck = Deck::bare_soil();
    deck.file("ground.input").put(14, 25, 25, "7");
    deck.write(root);
    EXPECT_EQ(testing::run_tarven(deck_dir).status, 1);
    EXPECT_EQ(testing::read_text(error_file), "*** ERROR  -- SURFACE TYPE IS OUT OF BOUNDS ***\n");
}

// The counterpart of the logged error: a run without an error does not touch the file, so its
// presence alone does not tell that the last run failed.
TEST_F(RunTest, NormalRunLeavesAStaleErrorFile) {
    const auto deck_dir = Deck::bare_soil().write(root);
    std::ofstream(error_file) << "stale\n";
    EXPECT_EQ(testing::run_tarven(deck_dir).status, 0);
    EXPECT_EQ(testing::read_text(error_file), "stale\n");
}

// This stop is reported on standard output and leaves no error file, unlike the logged errors,
// though the exit status is 1 as well.
TEST_F(RunTest, StoppingConsoleMessageEndsWithStatus1) {
    Deck deck = Deck::bare_soil();
    deck.file("ground.input").put(46, 80, 80, "1");
    const auto run = testing::run_tarven(deck.write(root));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, " NOT YET SET UP TO READ SOIL TEXTURE VECTOR\n");
    EXPECT_FALSE(std::filesystem::exists(error_file));
}

TEST_F(RunTest, MissingOutputDirectoryIsOneClearLine) {
    const auto deck_dir = Deck::bare_soil().write(root);
    // Removed after the deck is written and before the run, which must report the missing
    // directory and not create it.
    std::filesystem::remove_all(root / "output_dir");
    const auto run = testing::run_tarven(deck_dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tarven: the output directory ../output_dir does not exist; create it before the run\n");
}

// The path exists here, so a check for existence alone would not be enough. The plain file must
// also keep its text.
TEST_F(RunTest, OutputPathThatIsAFileIsNotADirectory) {
    const auto deck_dir = Deck::bare_soil().write(root);
    std::filesystem::remove_all(root / "output_dir");
    std::ofstream(root / "output_dir") << "a plain file\n";
    const auto run = testing::run_tarven(deck_dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tarven: the output directory ../output_dir is not a directory\n");
    EXPECT_EQ(testing::read_text(root / "output_dir"), "a plain file\n");
}

TEST_F(RunTest, InputPathThatIsADirectoryIsNamed) {
    Deck deck = Deck::bare_soil();
    deck.remove("sensor.input");
    const auto deck_dir = deck.write(root);
    // On Linux a directory can be opened for reading and only the read fails, so the message says
    // "cannot read" and not "cannot open" as for a missing file.
    std::filesystem::create_directory(deck_dir / "sensor.input");
    const auto run = testing::run_tarven(deck_dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tarven: cannot read input file sensor.input in "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(": it is a directory\n"), std::string::npos) << run.err;
}

TEST_F(RunTest, BadInputNamesFileLineAndColumnsWithoutAnErrorFile) {
    Deck deck = Deck::bare_soil();
    // The four characters go into the six columns 18 to 23, right-aligned, and the message quotes
    // the whole field, with its two leading blanks.
    deck.file("trunk_and_gross_canopy.input").put(43, 18, 23, "2x.0");
    auto run = testing::run_tarven(deck.write(root));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        "tarven: trunk_and_gross_canopy.input:43:18-23: trunk diameter start: \"  2x.0\" is not a number\n");
    EXPECT_FALSE(std::filesystem::exists(error_file));

    deck = Deck::bare_soil();
    deck.remove("parameter_nesting.input");
    // This deck goes to another directory, where the first half of the test has not written a
    // parameter_nesting.input that the run could find.
    run = testing::run_tarven(deck.write(testing::scratch_dir("BadInputMissingFile")));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot open input file parameter_nesting.input"), std::string::npos) << run.err;
}

TEST_F(RunTest, ThreadCountMustBeAWholeNumberInRange) {
    const auto deck_dir = Deck::bare_soil().write(root);
    // 0 and -2 lie below the range and 1000 above it; abc has no digits, and 3x would pass as 3 if
    // the reader stopped at the first character it cannot use.
    for (const char* bad : {"0", "-2", "abc", "3x", "1000"}) {
        const auto run = testing::run_tarven(deck_dir, std::string("TARVEN_THREADS=") + bad);
        EXPECT_EQ(run.status, 1) << bad;
        EXPECT_EQ(run.err, std::string("tarven: TARVEN_THREADS=") + bad +
                               ": the number of threads must be a whole number from 1 to 256\n");
    }
    EXPECT_EQ(testing::run_tarven(deck_dir, "TARVEN_THREADS=4").status, 0);
}

// The option and the variable read a thread count by one rule, with one message.
TEST_F(RunTest, TheOptionAndTheVariableTakeTheSameThreadCounts) {
    const auto deck_dir = Deck::bare_soil().write(root);
    // Forms that strtol-like readers may let through: leading blanks, a plus sign, a hexadecimal
    // prefix, or a blank left over after the number.
    for (const char* bad : {" 4", "4 ", "+4", "0x4"}) {
        // The quotes keep a blank inside the value on the command line; the expected message has
        // the value without them.
        const std::string quoted = std::string("'") + bad + "'";
        const std::string why =
            std::string(bad) + ": the number of threads must be a whole number from 1 to 256\n";
        const auto by_variable = testing::run_tarven(deck_dir, "TARVEN_THREADS=" + quoted);
        EXPECT_EQ(by_variable.status, 1) << bad;
        EXPECT_EQ(by_variable.err, "tarven: TARVEN_THREADS=" + why);
        const auto by_option = testing::run_tarven(deck_dir, "", "--threads " + quoted);
        // A bad option ends with status 2, a bad variable with 1. Only the start of standard error
        // is compared here, so more text may follow the message.
        EXPECT_EQ(by_option.status, 2) << bad;
        EXPECT_EQ(by_option.err.rfind("tarven: --threads " + why, 0), 0u) << by_option.err;
    }
    EXPECT_EQ(testing::run_tarven(deck_dir, "", "--threads 4").status, 0);
}

}  // namespace
}  // namespace tarven

namespace tarven {
namespace {

// The output directory holds only what the last run wrote: a file an earlier run wrote and this
// one does not is removed at its start and named in its manifest, --check says so beforehand,
// and files that are not the program's own stay.
TEST(StaleOutputs, AnEarlierRunsFilesThisRunDoesNotWriteAreRemoved) {
    const auto root = testing::scratch_dir("StaleOutputs");
    const auto out = root / "output_dir";
    const auto deck_dir = testing::Deck::bare_soil().write(root);
    // The first run leaves both the CSV files and results.nc, which the later run with --no-csv
    // and without --netcdf does not write.
    ASSERT_EQ(testing::run_tarven(deck_dir, "", "--netcdf").status, 0);
    ASSERT_TRUE(std::filesystem::exists(out / "results.csv"));
    ASSERT_TRUE(std::filesystem::exists(out / "results.nc"));
    std::ofstream(out / "polarimetric.out.partial") << "an interrupted run's\n";
    std::ofstream(out / "notes.txt") << "mine\n";
    // The link bears the name of a partial output file but is not a regular file, so it tests that
    // the name alone does not get it removed.
    std::filesystem::create_symlink(out / "notes.txt", out / "layers.csv.partial");

    const auto check = testing::run_tarven(deck_dir, "", "--check --no-csv");
    // The link and notes.txt are missing from the list. The check has to come before the real run,
    // which removes the files it names.
    EXPECT_NE(check.out.find("Removes, left from an earlier run and not written by this one: "
                             "polarimetric.out.partial, results.csv, layers.csv, results.nc\n"),
              std::string::npos)
        << check.out;
    EXPECT_TRUE(std::filesystem::exists(out / "results.csv"));  // --check writes and removes nothing

    ASSERT_EQ(testing::run_tarven(deck_dir, "", "--no-csv").status, 0);
    for (const char* gone : {"results.csv", "layers.csv", "results.nc", "polarimetric.out.partial"}) {
        EXPECT_FALSE(std::filesystem::exists(out / gone)) << gone;
    }
    EXPECT_TRUE(std::filesystem::exists(out / "forest_sigma_like.out"));
    // The link points to this file, so its unchanged text also shows that nothing was written
    // through the link.
    EXPECT_EQ(testing::read_text(out / "notes.txt"), "mine\n");
    EXPECT_TRUE(std::filesystem::is_symlink(out / "layers.csv.partial"));  // not a file of ours
    const std::string manifest = testing::read_text(out / "manifest.json");
    // The manifest must name the same four files in the same order as --check announced them.
    EXPECT_NE(manifest.find("\"removed\": [\"polarimetric.out.partial\", \"results.csv\", \"layers.csv\", "
                            "\"results.nc\"],"),
              std::string::npos)
        << manifest;
}

}  // namespace
}  // namespace tarven

namespace tarven {
namespace {

// Standard output piped into a reader that stops early: the run goes on to its end and its
// output files are complete.
TEST(ClosedStandardOutput, TheRunEndsNormallyWithItsFiles) {
    const auto root = testing::scratch_dir("ClosedStandardOutput");
    // A console text (100 kB) beyond what the pipe holds, so that the run writes after head ends.
    const auto deck_dir = testing::example_deck(root, "forest_stand", {});
    // The text is put in double quotes for bash -c below, so the dollar sign is escaped to keep
    // the outer shell from expanding it. A pipeline returns the status of its last command, here
    // head, so the run's own status is saved in a file.
    const std::string command =
        "cd '" + deck_dir.string() +
        "' && { '" TARVEN_BINARY
        "' --verbose --quiet 2>/dev/null; echo \\$? > ../status; } | head -c 10 > /dev/null";
    ASSERT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0);
    // A run killed by SIGPIPE would leave 141 here, that is 128 + 13.
    EXPECT_EQ(testing::read_text(root / "status"), "0\n");
    const std::string manifest = testing::read_text(root / "output_dir" / "manifest.json");
    EXPECT_NE(manifest.find("\"status\": \"complete\""), std::string::npos) << manifest;
    EXPECT_TRUE(std::filesystem::exists(root / "output_dir" / "forest_sigma_like.out"));
    EXPECT_FALSE(std::filesystem::exists(root / "output_dir" / "forest_sigma_like.out.partial"));
}

// Standard streams closed by the caller or failing every write: the run writes the same files
// as with its streams on /dev/null and ends normally. A closed stream must not hand its
// descriptor to the first file the run opens, whose text would then take the console's lines.
TEST(ClosedStandardOutput, ClosedOrFullStreamsLeaveTheFilesAsOnDevNull) {
    // Runs the example with the given redirections and returns its output files as a map from name
    // to content, without manifest.json. The redirections apply to the binary alone, so the echo
    // after it can still save the status.
    const auto files_of = [](const std::string& name, const std::string& redirections) {
        const auto root = testing::scratch_dir("ClosedStandardStreams_" + name);
        const auto deck_dir = testing::example_deck(root, "bare_soil", {});
        const std::string command = "cd '" + deck_dir.string() + "' && '" TARVEN_BINARY "' " + redirections +
                                    "; echo \\$? > ../status";
        EXPECT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0);
        EXPECT_EQ(testing::read_text(root / "status"), "0\n") << name;
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(root / "output_dir")) {
            if (entry.path().filename() != "manifest.json") {
                files[entry.path().filename().string()] = testing::read_text(entry.path());
            }
        }
        return files;
    };
    const auto expected = files_of("dev_null", "< /dev/null > /dev/null 2> /dev/null");
    // Makes sure the reference holds real output, since two empty maps would compare equal as
    // well.
    EXPECT_TRUE(expected.count("console.log") == 1 && expected.count("forest_sigma_like.out") == 1);
    // Closes descriptors 0, 1 and 2. As open() returns the lowest free number, the first files
    // opened could otherwise take the places of the standard streams.
    EXPECT_EQ(files_of("closed", "<&- >&- 2>&-"), expected);
    // Writes to /dev/full fail with "No space left on device", so here the streams are open but
    // refuse their text.
    EXPECT_EQ(files_of("full", "> /dev/full 2> /dev/full"), expected);
}

}  // namespace
}  // namespace tarven
