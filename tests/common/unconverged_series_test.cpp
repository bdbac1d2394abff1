// Series that ran out of terms: counted by the console sink as their lines pass, added by the
// stages with the inputs of the first, and reported in one warning line per kind.
#include "common/unconverged_series.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "common/console.hpp"

namespace tarven {
namespace {

TEST(UnconvergedSeries, TheConsoleCountsSeriesLinesItWritesAndThoseOfAnotherSink) {
    std::ostringstream log, copy;
    Console console(log, &copy);
    console.line("I = 1");
    console.series_line(Series::physical_optics, "Not enough terms in SUM for IN");

    // A second sink with its own stream stands in for separately gathered output. Its text and its
    // tally are handed over together, so the receiving console adds counts it did not see line by
    // line.
    std::ostringstream item_text;
    Console item(item_text);
    item.series_line(Series::cylinder, "*** Summation of Cn`s does not converge after 40 iterations. ***");
    item.series_line(Series::cylinder, "*** Summation of Cn`s does not converge after 40 iterations. ***");
    item.series_line(Series::bessel_start_order, " ** No maximum value for N reached **  ");
    console.lines(item_text.str(), item.series_lines());

    // The receiving console's own lines come first, then the item's block unchanged, including the
    // spaces around the last message.
    const std::string text =
        "I = 1\nNot enough terms in SUM for IN\n"
        "*** Summation of Cn`s does not converge after 40 iterations. ***\n"
        "*** Summation of Cn`s does not converge after 40 iterations. ***\n"
        " ** No maximum value for N reached **  \n";
    EXPECT_EQ(log.str(), text);
    EXPECT_EQ(copy.str(), text);
    // The plain "I = 1" line counts for no kind. The 1 and 2 here come wholly from the item's
    // tally, the last 1 from the console's own series line.
    EXPECT_EQ(console.series_lines()[Series::bessel_start_order], 1);
    EXPECT_EQ(console.series_lines()[Series::cylinder], 2);
    EXPECT_EQ(console.series_lines()[Series::physical_optics], 1);
}

TEST(UnconvergedSeries, CountsAddUpAndTheFirstInputsAreKept) {
    UnconvergedSeries series;
    int described = 0;
    // The inputs go in as a callable, so `described` shows how often the description is really
    // asked for.
    const auto add = [&](long long bessel, long long cylinder, const std::string& inputs) {
        SeriesTally gained;
        gained[Series::bessel_start_order] = bessel;
        gained[Series::cylinder] = cylinder;
        series.add(gained, [&] {
            ++described;
            return inputs;
        });
    };
    // An empty tally must not ask for a description, or "none" would be kept as the first inputs.
    add(0, 0, "none");
    add(0, 12, "secondary branches: diameter (cm) 1000");
    // Both kinds gain here, but cylinder already has its first inputs: only the Bessel kind takes
    // this text, while cylinder goes from 12 to 12 + 30 = 42.
    add(3, 30, "trunks: diameter (cm) 60");
    add(0, 0, "none");
    EXPECT_EQ(described, 2);  // once per kind, at its first evaluations
    EXPECT_EQ(series.kinds[1].evaluations, 42);
    EXPECT_EQ(series.kinds[1].first, "secondary branches: diameter (cm) 1000");
    EXPECT_EQ(series.kinds[0].first, "trunks: diameter (cm) 60");
    // Warnings follow the order of the kinds, not of arrival: Bessel leads although cylinder
    // gained first. Physical optics, with no evaluations, gets no line.
    EXPECT_EQ(
        unconverged_series_warnings(series),
        (std::vector<std::string>{
            "tarven: warning: the Bessel functions found no starting order below 500 in 3 evaluations, the "
            "first for trunks: diameter (cm) 60; their recurrence started at order 500 there (a table it "
            "left "
            "inaccurate would have stopped the run)",
            "tarven: warning: the cylinder series did not converge in 42 evaluations, the first for "
            "secondary "
            "branches: diameter (cm) 1000; results there are partial sums"}));
    EXPECT_TRUE(unconverged_series_warnings(UnconvergedSeries{}).empty());
}

}  // namespace
}  // namespace tarven
