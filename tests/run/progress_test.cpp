// The progress of a run on standard error when it is not a terminal: when a line is due, and the
// lines a run gives on a fake clock.
#include "run/progress.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tarven {
namespace {

using namespace std::chrono_literals;

TEST(Progress, ALineIsDueAfterTenSecondsAndFivePercentWhicheverComesLater) {
    struct Case {
        long long done, total;
        double seconds_since_line;
        long long done_at_line;
        bool due;
    };
    const Case cases[] = {
        {120, 2400, 12.0, 0, true},     // 5 % after 12 s
        {119, 2400, 600.0, 0, false},   // long enough, but below 5 %
        {1200, 2400, 9.9, 0, false},    // half the run, but within 10 s
        {240, 2400, 10.0, 120, true},   // both exactly reached since the last line
        {239, 2400, 10.0, 120, false},  // 119 since the last line
        {3, 15, 10.0, 2, true},         // in a short run one combination is more than 5 %
        {1, 100, 30.0, 0, false},
        {15, 15, 100.0, 0, false},  // the last combination: the end is reported anyway
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progress_line_due(c.done, c.total, c.seconds_since_line, c.done_at_line), c.due)
            << c.done << " of " << c.total << ", " << c.seconds_since_line << " s, last at "
            << c.done_at_line;
    }
}

TEST(Progress, DurationsReadAsSecondsMinutesOrHours) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0.04, "under 0.1 s"}, {0.44, "0.4 s"},    {9.9, "9.9 s"},   {12.4, "12 s"},
                 {99.0, "2 min"},       {5300.0, "88 min"}, {9000.0, "2.5 h"}};
    for (const auto& c : cases) EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;
}

// Without a terminal: a line of its own when one is due, with the share done and the estimate
// of the time left from the mean time per combination; none with --quiet.
TEST(Progress, LinesOfTheirOwnOnAFakeClock) {
    const Progress::Clock::time_point t0{};
    std::ostringstream out;
    {
        Progress progress(out, ProgressMode::lines);
        progress.start(20, 2, "about " + byte_text(2000) + " of fixed-format output", t0);
        progress.done(1, t0 + 11s);    // 5 % after 11 s
        progress.done(2, t0 + 15s);    // 4 s after the last line
        progress.done(3, t0 + 22s);    // 11 s, but 2 combinations (10 %) since
        progress.done(20, t0 + 200s);  // the end
    }
    EXPECT_EQ(out.str(),
              "tarven: run of 20 combinations in 2 families, about 2.0 kB of fixed-format output\n"
              "tarven: combination 1 of 20 (5 %), 11 s elapsed, about 3 min left\n"
              "tarven: combination 3 of 20 (15 %), 22 s elapsed, about 2 min left\n");

    std::ostringstream quiet;
    {
        Progress progress(quiet, ProgressMode::none);
        progress.start(20, 2, "about " + byte_text(2000) + " of fixed-format output", t0);
        for (int n = 1; n <= 20; ++n) progress.done(n, t0 + n * 60s);
    }
    EXPECT_EQ(quiet.str(),
              "tarven: run of 20 combinations in 2 families, about 2.0 kB of fixed-format output\n");
}

}  // namespace
}  // namespace tarven
