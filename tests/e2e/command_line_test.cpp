// The command line through the binary: options, usage errors, --check, the run's opening
// line and the lock on the output directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "output/output_files.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

class CommandLineTest : public ::testing::Test {
protected:
    std::filesystem::path root = testing::scratch_dir(
        std::string("CommandLine_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::path output_dir = root / "output_dir";

    // A deck with a three-angle sweep.
    static Deck swept_deck() {
        Deck deck = Deck::bare_soil();
        deck.quantity("sensor.input", 21, cols::sensor, "20.00", "40.00", "10.00", 0).level(1, 1);
        return deck;
    }
};

std::string usage_first_line() { return "usage: tarven [options]\n"; }

TEST_F(CommandLineTest, HelpAndVersionPrintAndTouchNothing) {
    const auto deck_dir = swept_deck().write(root);
    auto run = testing::run_tarven(deck_dir, "", "--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind(usage_first_line(), 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--check"), std::string::npos);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(output_dir));

    run = testing::run_tarven(deck_dir, "", "--version");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "tarven 1.5\n");
    EXPECT_TRUE(std::filesystem::is_empty(output_dir));
}

TEST_F(CommandLineTest, ArgumentsNotUnderstoodPrintTheUsageAndExit2) {
    const auto deck_dir = swept_deck().write(root);
    const struct {
        const char* arguments;
        const char* first_line;
    } cases[] = {
        {"--bogus", "tarven: unknown option --bogus\n"},
        {"extra", "tarven: unexpected argument extra\n"},
        {"--threads 0", "tarven: --threads 0: the number of threads must be a whole number from 1 to 256\n"},
        {"--threads=2x",
         "tarven: --threads 2x: the number of threads must be a whole number from 1 to 256\n"},
        {"--cache-mb -1",
         "tarven: --cache-mb -1: the memory of remembered stage results must be a whole number of MiB from 0 "
         "to "
         "1048576\n"},
        {"--cache-mb=1048577",
         "tarven: --cache-mb 1048577: the memory of remembered stage results must be a whole number of MiB "
         "from 0 to "
         "1048576\n"},
        {"--deck", "tarven: --deck needs a value\n"},
        {"--output=", "tarven: --output needs a directory\n"},
        {"--formats csv,text",
         "tarven: --formats csv,text: the formats must be a comma-separated list of fixed, csv and "
         "netcdf, each at most once\n"},
        {"--formats=fixed,fixed",
         "tarven: --formats fixed,fixed: the formats must be a comma-separated list of fixed, "
         "csv and netcdf, each at most once\n"},
        {"--formats=",
         "tarven: --formats : the formats must be a comma-separated list of fixed, csv and netcdf, each "
         "at most once\n"},
        {"--formats csv --no-csv",
         "tarven: --no-csv leaves no output format: --formats chooses at least one of fixed, csv and "
         "netcdf\n"},
        {"--netcdf --shard 1/2",
         "tarven: --shard cannot write results.nc, which holds the whole sweep; shard with the "
         "fixed-format and CSV files and merge them\n"},
        {"--formats netcdf --resume",
         "tarven: --resume cannot continue results.nc, which is written in one pass; run the sweep again\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = testing::run_tarven(deck_dir, "", c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(std::string(c.first_line) + "\n" + usage_first_line(), 0), 0u) << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(output_dir));
    }
}

// Every subcommand reads its words by one rule: -h and --help print its own usage on standard
// output with exit 0, "--name=VALUE" is "--name VALUE", and a word not understood is refused as
// "tarven: SUBCOMMAND: PROBLEM", a blank line and its usage, exit 2.
TEST_F(CommandLineTest, EverySubcommandReadsItsWordsByOneRule) {
    const auto deck_dir = swept_deck().write(root);
    const struct {
        const char* subcommand;
        const char* usage;  // its first line
        const char* needs;  // what it says when given a wrong --threads, with its other needs met
    } subcommands[] = {
        {"", "usage: tarven [options]\n", ""},
        {"merge", "usage: tarven merge DIR... --output DIR\n", ""},
        {"retrieve", "usage: tarven retrieve --table DIR_OR_NC", "--table t.nc --observed o.csv "},
        {"sensitivity", "usage: tarven sensitivity --deck DIR", "--quantities soil_moisture "},
    };
    for (const auto& c : subcommands) {
        SCOPED_TRACE(c.subcommand);
        const std::string sub = c.subcommand;
        const std::string prefix = sub.empty() ? "tarven: " : "tarven: " + sub + ": ";
        for (const char* help : {"--help", "-h"}) {
            const auto run = testing::run_tarven(deck_dir, "", sub + " " + help);
            EXPECT_EQ(run.status, 0) << help;
            EXPECT_EQ(run.out.rfind(c.usage, 0), 0u) << run.out;
            EXPECT_EQ(run.err, "");
        }
        const auto unknown = testing::run_tarven(deck_dir, "", sub + " --bogus");
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.err.rfind(prefix + "unknown option --bogus\n\n" + c.usage, 0), 0u) << unknown.err;
        if (sub != "merge") {
            const std::string refusal =
                prefix + "--threads 2x: the number of threads must be a whole number from 1 to 256\n\n";
            for (const char* threads : {"--threads 2x", "--threads=2x"}) {
                const auto run = testing::run_tarven(deck_dir, "", sub + " " + c.needs + threads);
                EXPECT_EQ(run.status, 2) << threads;
                EXPECT_EQ(run.err.rfind(refusal + c.usage, 0), 0u) << threads << "\n" << run.err;
            }
        }
        const auto missing = testing::run_tarven(deck_dir, "", sub + " --output");
        EXPECT_EQ(missing.status, 2);
        EXPECT_EQ(missing.err.rfind(prefix + "--output needs a value\n\n" + c.usage, 0), 0u) << missing.err;
    }
    // Values a subcommand refuses before it reads anything.
    for (const char* noise : {"0", "-0.5", "x", "nan"}) {
        const auto run = testing::run_tarven(
            deck_dir, "", std::string("retrieve --table t.nc --observed o.csv --noise-db ") + noise);
        EXPECT_EQ(run.status, 2) << noise;
        EXPECT_EQ(
            run.err.rfind(std::string("tarven: retrieve: --noise-db ") + noise +
                              ": the uncertainty must be a number of dB above 0\n\nusage: tarven retrieve",
                          0),
            0u)
            << run.err;
    }
    const auto version = testing::run_tarven(deck_dir, "", "-V");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tarven 1.5\n");
    const auto switch_with_value = testing::run_tarven(deck_dir, "", "--quiet=yes");
    EXPECT_EQ(switch_with_value.status, 2);
    EXPECT_EQ(switch_with_value.err.rfind("tarven: --quiet takes no value\n\n" + usage_first_line(), 0), 0u)
        << switch_with_value.err;
    EXPECT_TRUE(std::filesystem::is_empty(output_dir));
}

TEST_F(CommandLineTest, OptionsLeaveTheOutputFilesByteForByte) {
    const auto deck_dir = swept_deck().write(root);
    ASSERT_EQ(testing::run_tarven(deck_dir).status, 0);
    std::map<std::string, std::string> expected;
    for (const OutputFile& file : output_files) {
        const auto path = output_dir / file.name;
        if (std::filesystem::exists(path)) expected[file.name] = testing::read_text(path);
    }
    ASSERT_FALSE(expected.empty());
    // From another directory, into another output directory.
    const auto other = root / "elsewhere";
    std::filesystem::create_directories(other);
    const auto run = testing::run_tarven(
        root, "", "--deck deck --output elsewhere --threads 3 --quiet --no-csv --cache-mb 1");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [name, text] : expected) EXPECT_EQ(testing::read_text(other / name), text) << name;
    EXPECT_FALSE(std::filesystem::exists(other / "results.csv"));
}

TEST_F(CommandLineTest, CheckPrintsThePlanAndWritesNothing) {
    const auto deck_dir = swept_deck().write(root);
    const auto run = testing::run_tarven(deck_dir, "", "--check");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("  level 1: look angle (variable 1, degrees): 20 30 40\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Combinations: 3 in 1 family\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("The deck would run.\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(output_dir));

    // The size it announces is the size a run writes.
    const auto begin = run.out.find("Output: about ");
    ASSERT_NE(begin, std::string::npos);
    const std::string size = run.out.substr(begin + 14, run.out.find(" of fixed", begin) - begin - 14);
    const auto real = testing::run_tarven(deck_dir);
    EXPECT_EQ(real.err.rfind("tarven: run of 3 combinations in 1 family, about ", 0), 0u) << real.err;
    EXPECT_NE(real.err.find("(about " + size + " fixed-format, about "), std::string::npos) << real.err;
    // Without the CSV files the announcement is the fixed-format files' alone.
    const auto fixed = testing::run_tarven(deck_dir, "", "--no-csv");
    EXPECT_EQ(fixed.err,
              "tarven: run of 3 combinations in 1 family, about " + size + " of fixed-format output\n");
}

// Each format writes its files alone, with the same numbers; --check sizes what is chosen, and
// results.nc stays within the size it announces.
TEST_F(CommandLineTest, FormatsChooseTheFilesAndCheckSizesThem) {
    const auto deck_dir = swept_deck().write(root);
    ASSERT_EQ(testing::run_tarven(deck_dir).status, 0);
    const std::string like = testing::read_text(output_dir / "forest_sigma_like.out");
    const std::string results = testing::read_text(output_dir / "results.csv");
    const struct {
        const char* options;
        std::vector<std::string> files;
    } cases[] = {
        {"--formats netcdf", {"results.nc"}},
        {"--formats csv", {"layers.csv", "results.csv"}},
        {"--formats fixed,netcdf --no-csv", {"results.nc"}},  // with the fixed-format files below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const auto other = root / "formats";
        std::filesystem::remove_all(other);
        std::filesystem::create_directories(other);
        const std::string options = std::string("--output ") + other.string() + " " + c.options;
        const auto check = testing::run_tarven(deck_dir, "", "--check " + options);
        ASSERT_EQ(check.status, 0) << check.err;
        const bool fixed = std::string(c.options).find("fixed") != std::string::npos;
        EXPECT_EQ(check.out.find("of fixed-format files\n") != std::string::npos, fixed) << check.out;
        const auto run = testing::run_tarven(deck_dir, "", options);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(other)) {
            const std::string name = entry.path().filename().string();
            const bool fixed_format = std::any_of(output_files.begin(), output_files.end(),
                                                  [&](const OutputFile& f) { return name == f.name; });
            EXPECT_TRUE(fixed || !fixed_format) << name;
            if (!fixed_format) files.push_back(name);
        }
        std::sort(files.begin(), files.end());
        std::vector<std::string> expected = c.files;
        for (const char* own : {"console.log", "manifest.json"}) expected.emplace_back(own);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected);
        if (fixed) {
            EXPECT_EQ(testing::read_text(other / "forest_sigma_like.out"), like);
        }
        if (std::filesystem::exists(other / "results.csv")) {
            EXPECT_EQ(testing::read_text(other / "results.csv"), results);
        }
        if (!std::filesystem::exists(other / "results.nc")) continue;
        // "at most S of netCDF": the file is no larger than S.
        const std::string marker = "Output: at most ";
        const auto at = check.out.find(marker);
        ASSERT_NE(at, std::string::npos) << check.out;
        const double announced = std::stod(check.out.substr(at + marker.size()));
        const std::string unit = check.out.substr(check.out.find(' ', at + marker.size()) + 1, 2);
        const double scale = unit == "kB" ? 1e3 : unit == "MB" ? 1e6 : 1.0;
        EXPECT_LE(static_cast<double>(std::filesystem::file_size(other / "results.nc")),
                  announced * scale * 1.001);
        EXPECT_NE(testing::read_text(other / "manifest.json").find("\"name\": \"results.nc\""),
                  std::string::npos);
    }
}

TEST_F(CommandLineTest, CheckReportsEveryValueProblemAndLogsNoErrorFile) {
    Deck deck = swept_deck();
    deck.quantity("sensor.input", 14, cols::sensor, "0.00", "0.00", "0.00", 0);
    deck.quantity("ground.input", 23, cols::moisture, "1.5", "1.5", "0.0", 0);
    auto run = testing::run_tarven(deck.write(root), "", "--check");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tarven: sensor.input:14:17-21: frequency: 0: must be above 0\n"
              "tarven: ground.input:23:18-23: soil moisture: 1.5: must be from 0 to 1\n");
    EXPECT_EQ(run.out, "The deck would not run.\n");
    EXPECT_TRUE(std::filesystem::is_empty(output_dir));

    // An error code of the deck is reported, not logged.
    Deck coded = Deck::bare_soil();
    coded.file("ground.input").put(14, 25, 25, "7");
    const auto coded_root = testing::scratch_dir("CommandLine_coded");
    run = testing::run_tarven(coded.write(coded_root), "", "--check");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tarven: ground.input:14:25: surface type: 7: must be 1 (soil), 2 (standing water) or 3 (ice)\n"
              "tarven: error 25: *** ERROR  -- SURFACE TYPE IS OUT OF BOUNDS ***\n");
    EXPECT_TRUE(std::filesystem::is_empty(coded_root / "output_dir"));
}

// On a terminal (a pseudo-terminal from script(1)) the progress line is updated in place and
// removed at the end; --quiet leaves only the opening line.
TEST_F(CommandLineTest, ProgressLineOnlyOnATerminal) {
    const auto deck_dir = swept_deck().write(root);
    const auto on_terminal = [&](const std::string& arguments) {
        const auto captured = root / "terminal.txt";
        const std::string command = "cd '" + deck_dir.string() + "' && script -qec \"'" TARVEN_BINARY "' " +
                                    arguments + " > /dev/null\" /dev/null > '" + captured.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return testing::read_text(captured);
    };
    const std::string live = on_terminal("");
    EXPECT_NE(live.find("\rcombination 3 of 3, "), std::string::npos) << live;
    EXPECT_EQ(live.substr(live.size() - 4), "\r\033[K") << live;
    EXPECT_EQ(on_terminal("--quiet").find("combination 3 of 3"), std::string::npos);
}

// Every field that is not a number, as long as the deck reads on with the field's digits: a
// typo copied into the start and the stop of two quantities gives four lines.
TEST_F(CommandLineTest, CheckReportsEveryFieldThatIsNotANumber) {
    Deck deck = swept_deck();
    deck.quantity("sensor.input", 14, cols::sensor, "5.x0", "5.x0", "0.00", 0);
    deck.quantity("trunk_and_gross_canopy.input", 43, cols::trunk_size, "2x.0", "2x.0", "0.0", 0);
    const auto run = testing::run_tarven(deck.write(root), "", "--check");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        "tarven: sensor.input:14:17-21: frequency start: \" 5.x0\" is not a number\n"
        "tarven: sensor.input:14:43-47: frequency stop: \" 5.x0\" is not a number\n"
        "tarven: trunk_and_gross_canopy.input:43:18-23: trunk diameter start: \"  2x.0\" is not a number\n"
        "tarven: trunk_and_gross_canopy.input:43:43-48: trunk diameter stop: \"  2x.0\" is not a number\n"
        "tarven: fix the fields above to check the rest of the deck\n");
    EXPECT_EQ(run.out, "The deck would not run.\n");
    EXPECT_TRUE(std::filesystem::is_empty(output_dir));
    // A run stops at the first.
    EXPECT_EQ(testing::run_tarven(deck.write(root)).err,
              "tarven: sensor.input:14:17-21: frequency start: \" 5.x0\" is not a number\n");
}

TEST_F(CommandLineTest, ASecondRunOnALockedOutputDirectoryRefusesAndTouchesNothing) {
    const auto deck_dir = swept_deck().write(root);
    const int fd = ::open(output_dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);  // as a running tarven holds it
    const auto run = testing::run_tarven(deck_dir);
    ::close(fd);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tarven: the output directory ../output_dir is in use by process " +
                  std::to_string(::getpid()) +
                  " (tarven_tests), another run; wait for it to end or give this run another --output\n");
    EXPECT_TRUE(std::filesystem::is_empty(output_dir));
    EXPECT_EQ(testing::run_tarven(deck_dir).status, 0);  // free again
}

TEST_F(CommandLineTest, AStopSaysWhoseOutputFilesTheDirectoryHolds) {
    ASSERT_EQ(testing::run_tarven(swept_deck().write(root)).status, 0);
    // A later run that stops before writing leaves the earlier files, and says so.
    Deck stopping = swept_deck();
    stopping.file("ground.input").put(46, 80, 80, "1");  // a console stop of the reader
    const auto run = testing::run_tarven(stopping.write(root));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tarven: ground.input:46:80: sand table code: 1: sand and clay cannot take their values from "
              "the value "
              "table; must be 0 (a range)\n"
              "tarven: this run wrote no output file; those in ../output_dir are left from an earlier run\n");
}

}  // namespace
}  // namespace tarven
