// The account of a run on standard output and the count of its warnings on standard error.
#include "run/run_account.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tarven {
namespace {

using namespace std::chrono_literals;

TEST(RunAccount, BannerAndSizeAtTheStartWhereTheResultsAreAtTheEnd) {
    const RunAccount::Clock::time_point t0{};
    std::ostringstream out;
    RunAccount account(out, true, t0);
    account.started(15, 3, "about 150.2 kB of fixed-format output");
    account.finished("../output_dir", 2, t0 + 12s);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind(" ****************************************************************\n", 0), 0u)
        << text;
    EXPECT_NE(text.find(" ****************************************************************\n"
                        "15 combinations in 3 families, about 150.2 kB of fixed-format output\n"
                        "Results in ../output_dir, the console text in ../output_dir/console.log\n"
                        "Done in 12 s; 2 warnings on standard error\n"),
              std::string::npos)
        << text;

    std::ostringstream verbose;  // standard output holds the console text instead
    RunAccount hidden(verbose, false, t0);
    hidden.started(15, 3, "about 150.2 kB of fixed-format output");
    hidden.finished("../output_dir", 0, t0 + 12s);
    EXPECT_EQ(verbose.str(), "");
}

// Warning lines are counted whoever prints them and however the text is cut into writes; the
// text passes unchanged.
TEST(WarningCount, CountsTheWarningLinesThatPassThrough) {
    std::ostringstream err;
    WarningCount count(err);
    std::ostream diagnostics(&count);
    const std::string text =
        "tarven: run of 3 combinations in 1 family, about 20.0 kB of fixed-format output\n"
        "tarven: warning: one\n"
        "tarven: combination 2 of 3 (66 %), 11 s elapsed, about 5.5 s left\n"
        "tarven: warning: two\n"
        "tarven: stopped: not a warning: tarven: warnin\n"
        "tarven: warning: three\n";
    diagnostics << text.substr(0, 90);
    for (std::size_t n = 90; n < 100; ++n) diagnostics << text[n];
    diagnostics << text.substr(100) << std::flush;
    EXPECT_EQ(err.str(), text);
    EXPECT_EQ(count.warnings(), 3);
}

}  // namespace
}  // namespace tarven
