// What a run prints and where, through the binary: the whole console text in console.log, a
// short account on standard output (the whole text with --verbose), a warning per kind of
// series that ran out of terms, and exit status 3 for warnings under --strict.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/paced_run.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;
using testing::overwrite;

int lines_of(const std::string& text) {
    int n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

using testing::count_of;

std::string last_line(const std::string& text) {
    const std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
    const std::size_t newline = text.rfind('\n', end - 1);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(begin, end - begin);
}

std::string console_log(const fs::path& deck) {
    return testing::read_text(deck.parent_path() / "output_dir" / "console.log");
}

// The bare-soil example at 2, 5.3 and 9.6 GHz (inside the soil model's fitted range, so that it
// gives no warning), over a surface of `rms_height` and `correlation_length` (cm, as the deck
// writes them).
fs::path bare_soil(const std::string& name, const std::string& rms_height,
                   const std::string& correlation_length) {
    return testing::example_deck(
        testing::scratch_dir("ConsoleLog_" + name), "bare_soil",
        {overwrite("parameter_value_table.input", 11, 22, "2.0000"),
         overwrite("ground.input", 30, 19, rms_height), overwrite("ground.input", 30, 44, rms_height),
         overwrite("ground.input", 37, 20, correlation_length),
         overwrite("ground.input", 37, 45, correlation_length)});
}

TEST(ConsoleLog, StandardOutputIsAShortAccountAndTheLogIsWhatVerbosePrints) {
    const fs::path deck = testing::example_deck(testing::scratch_dir("ConsoleLog_example"), "bare_soil", {});
    const auto run = testing::run_tarven(deck);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string log = console_log(deck);
    EXPECT_LE(lines_of(run.out), 15) << run.out;
    EXPECT_NE(run.out.find(" *  TARVEN -- polarimetric radar backscatter of a forest stand  *\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("15 combinations in 3 families, about "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Results in ../output_dir, the console text in ../output_dir/console.log\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(last_line(run.out).rfind("Done in ", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("I = "), std::string::npos);
    EXPECT_EQ(count_of(log, "\nI = "), 15);

    const auto verbose = testing::run_tarven(deck, "", "--verbose");
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_EQ(verbose.out, console_log(deck));
    EXPECT_EQ(verbose.out, log);  // the same text, run after run
}

// A series that runs out of terms prints its console line at every evaluation, into the log;
// standard error gets one line for all of them, naming the inputs of the first.
TEST(ConsoleLog, ASeriesThatRunsOutOfTermsIsOneWarningAndExit3UnderStrict) {
    const fs::path smooth = bare_soil("smooth", "1.0000", "10.000");
    const auto smooth_run = testing::run_tarven(smooth, "", "--strict");
    EXPECT_EQ(smooth_run.status, 0) << smooth_run.err;
    EXPECT_EQ(count_of(smooth_run.err, "tarven: warning: "), 0) << smooth_run.err;

    // At 9.6 GHz, 3 cm of rms height need more than the 100 terms of the physical-optics series.
    const fs::path rough = bare_soil("rough", "3.0000", "15.000");
    const auto run = testing::run_tarven(rough);
    EXPECT_EQ(run.status, 0) << run.err;
    const int evaluations = count_of(console_log(rough), "\nNot enough terms in SUM for IN\n");
    EXPECT_GT(evaluations, 0);
    EXPECT_EQ(count_of(run.err, "tarven: warning: "), 1) << run.err;
    EXPECT_NE(
        run.err.find("\ntarven: warning: the physical-optics series did not converge in " +
                     std::to_string(evaluations) +
                     " evaluations, the first for the ground: rms height (cm) 3, correlation length (cm) 15, "
                     "relative permittivity ("),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(
                  ") at 9.6 GHz and look angle 20 degrees; results there are partial sums of its first 100 "
                  "terms\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("; 1 warning on standard error\n"), std::string::npos) << run.out;
    // The manifest records it too.
    const std::string manifest = testing::read_text(rough.parent_path() / "output_dir" / "manifest.json");
    EXPECT_NE(manifest.find("  \"warnings\": [\n    \"the physical-optics series did not converge in " +
                            std::to_string(evaluations) + " evaluations"),
              std::string::npos)
        << manifest;

    const auto strict = testing::run_tarven(rough, "", "--strict");
    EXPECT_EQ(strict.status, 3) << strict.err;
    EXPECT_EQ(strict.err, run.err);
    EXPECT_TRUE(
        fs::exists(rough.parent_path() / "output_dir" / "forest_sigma_like.out"));  // the files are complete
}

// A stop's console line ends the log and reaches standard output too; a stop keeps status 1
// under --strict.
TEST(ConsoleLog, AStopsConsoleLineEndsTheLogAndStandardOutput) {
    // 10 m thick trunks: no Bessel table can start above order 500.
    const fs::path deck = testing::example_deck(
        testing::scratch_dir("ConsoleLog_stop"), "forest_stand",
        {overwrite("trunk_and_gross_canopy.input", 43, 18, "999.99                   999.99")});
    const auto run = testing::run_tarven(deck, "", "--strict");
    EXPECT_EQ(run.status, 1);
    const std::string stop_line = last_line(console_log(deck));
    EXPECT_EQ(stop_line.rfind(" *** complex bessel functions of argument ", 0), 0u) << stop_line;
    EXPECT_EQ(last_line(run.out), stop_line);
    EXPECT_EQ(count_of(run.out, stop_line), 1);

    const auto verbose = testing::run_tarven(deck, "", "--verbose");
    EXPECT_EQ(verbose.status, 1);
    EXPECT_EQ(verbose.out, console_log(deck));
}

// A 10 m thick branch whose permittivity comes from a table: the Bessel starting-order search
// fails tens of thousands of times, each a console line, and the run goes on; standard error gets
// one warning naming the branch class and its values, and the manifest records it.
TEST(ConsoleLog, ANonConvergingBranchGivesOneWarning) {
    const fs::path root = testing::scratch_dir("ConsoleLog_branch");
    const fs::path deck = testing::example_deck(
        root, "bare_soil",
        {overwrite("configuration.input", 29, 22, "1"), overwrite("configuration.input", 45, 26, "2"),
         overwrite("sensor.input", 14, 43, " 1.25"), overwrite("sensor.input", 14, 80, "0"),
         overwrite("sensor.input", 21, 43, "20.00"), overwrite("sensor.input", 21, 67, " 0.00")});
    fs::copy(fs::path(TARVEN_EXAMPLES_DIR) / "forest_stand" / "branch_primary.input", deck);
    testing::TextFile branch;
    const auto lines = testing::read_lines(deck / "branch_primary.input");
    for (std::size_t n = 0; n < lines.size(); ++n) branch.set_line(static_cast<int>(n + 1), lines[n]);
    branch.put(36, 18, 23, "999.99").put(36, 43, 48, "999.99");
    std::ofstream(deck / "branch_primary.input") << branch.str();
    testing::TextFile table(11);
    table.put(9, 34, 35, "1").put(11, 20, 26, "12.000").put(11, 32, 38, "3.000");
    std::ofstream(deck / "dielectric_branch1_table.input") << table.str();

    const auto run = testing::run_tarven(deck, "", "--quiet");
    EXPECT_EQ(run.status, 0) << run.err;
    const int evaluations = count_of(console_log(deck), "\n ** No maximum value for N reached **  \n");
    EXPECT_GT(evaluations, 1000);
    const std::string warning =
        "\ntarven: warning: the Bessel functions found no starting order below 500 in " +
        std::to_string(evaluations) +
        " evaluations, the first for primary branches: diameter (cm) 999.99, branch length "
        "(m) 1.5, permittivity (12, 3) at 1.25 GHz and look angle 20 degrees; ";
    EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    EXPECT_LE(count_of(run.out, "\n"), 15) << run.out;
    const std::string manifest = testing::read_text(root / "output_dir" / "manifest.json");
    EXPECT_NE(manifest.find("\"the Bessel functions found no starting order below 500 in " +
                            std::to_string(evaluations)),
              std::string::npos)
        << manifest;
}

// A log that fails (here at the file size limit, which the output files stay below) is warned
// of and the run goes on; at its end the log is cut back to its whole combinations: the text of
// the whole run up to the combination the warning names.
TEST(ConsoleLog, AFailedLogKeepsTheTextOfItsWholeCombinations) {
    const fs::path root = testing::scratch_dir("ConsoleLog_failed_log");
    const fs::path deck = testing::example_deck(root, "forest_stand", {});
    ASSERT_EQ(testing::run_tarven(deck, "", "--quiet").status, 0);
    const std::string whole = console_log(deck);
    const testing::Started run = testing::start_tarven(deck, {"--quiet"}, 40000);
    ASSERT_EQ(testing::wait_for(run), 0) << testing::read_text(run.err);
    const std::string err = testing::read_text(run.err);
    const std::string warning =
        "tarven: warning: failed writing ../output_dir/console.log: File too large; it "
        "lacks the console text from combination ";
    const std::size_t at = err.find(warning);
    ASSERT_NE(at, std::string::npos) << err;
    const int first_lost = std::stoi(err.substr(at + warning.size()));
    const std::string log = console_log(deck);
    ASSERT_GT(log.size(), 0u);
    EXPECT_LE(log.size(), 40000u);
    EXPECT_EQ(whole.compare(0, log.size(), log), 0);
    const std::string next = " \nI = " + std::to_string(first_lost) + "\n";  // the first combination lost
    EXPECT_EQ(whole.substr(log.size(), next.size()), next);
}

}  // namespace
}  // namespace tarven
