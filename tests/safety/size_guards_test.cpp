// The size guards of a run, from its plan and the free space of its output directory: a run
// that cannot count its combinations never starts; a large run, or one whose output would not
// fit, starts only with --force, and the lack of space still warns then.
#include "safety/size_guards.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarven {
namespace {

// Runs size_guards over a table of plans, each with a free space and a force flag, and asks
// free_bytes about real paths. The free space is passed in as a number, so the table needs no disk
// of a given size. Cases sit on both sides of the limits, and the expected lines are put together
// from shared pieces of text defined before the table.
constexpr long long most = std::numeric_limits<long long>::max();

// One flag marks both totals as having run past a long long; the case that sets it expects "more
// than" in front of the count.
SweepPlan plan_of(long long combinations, long long output_bytes, bool beyond = false) {
    SweepPlan plan;
    plan.combinations = combinations;
    plan.output_bytes = output_bytes;
    plan.combinations_beyond = plan.output_beyond = beyond;
    return plan;
}

// The expected lines are compared whole and in order, so a change of wording or of sequence fails
// a case. `free_bytes` without a value means the space is unknown, which neither refuses nor
// warns.
struct GuardCase {
    const char* name;
    SweepPlan plan;
    std::optional<long long> free_bytes;
    bool force;
    std::vector<std::string> refusals, warnings;
    bool forceable = true;
};

// The same ending serves whichever of the two limits is passed. Exactly 100000000 combinations and
// 10000000000 bytes still start; one more of either is refused.
const std::string large =
    " of fixed-format output, more than 100000000 combinations or 10.0 GB; give --force to "
    "start it anyway";
// 150200 bytes and 5 % of them, 7510: 157710 bytes.
const std::string needs = "the output, about 150.2 kB (157.7 kB with a margin of 5 % for the estimate), ";
// Strings at namespace scope are initialised in the order they are written, so `needs` must stay
// above this line and both above the table.
const std::string no_room = needs + "would not fit in the 150.1 kB free on the file system of out";
const std::string uncountable = " combinations, more than a run can count (2147483647); sweep fewer values";

// The margin decides to the byte: 150200 + 7510 = 157710 fits in 157710 free and is refused at
// 157709, although both sizes print as 157.7 kB.
const GuardCase guard_cases[] = {
    {"a small run", plan_of(15, 150'200), 1'000'000'000, false, {}, {}},
    {"free space unknown", plan_of(15, 150'200), std::nullopt, false, {}, {}},
    {"the limits themselves", plan_of(100'000'000, 10'000'000'000), most, false, {}, {}},
    {"just fits with the margin", plan_of(15, 150'200), 157'710, false, {}, {}},
    {"fits without the margin only",
     plan_of(15, 150'200),
     157'709,
     false,
     {"tarven: " + needs +
      "would not fit in the 157.7 kB free on the file system of out; free some space or give --force to "
      "start it anyway"},
     {}},
    {"fits exactly without the margin",
     plan_of(15, 150'200),
     150'200,
     false,
     {"tarven: " + needs +
      "would not fit in the 150.2 kB free on the file system of out; free some space or give --force to "
      "start it anyway"},
     {}},
    {"does not fit",
     plan_of(15, 150'200),
     150'100,
     false,
     {"tarven: " + no_room + "; free some space or give --force to start it anyway"},
     {}},
    {"does not fit, forced", plan_of(15, 150'200), 150'100, true, {}, {"tarven: warning: " + no_room}},
    {"one combination too many",
     plan_of(100'000'001, 1'000'000),
     most,
     false,
     {"tarven: the run would make 100000001 combinations and about 1.0 MB" + large},
     {}},
    {"one byte too many",
     plan_of(2'000'000, 10'000'000'001),
     most,
     false,
     {"tarven: the run would make 2000000 combinations and about 10.0 GB" + large},
     {}},
    {"large, forced", plan_of(100'000'001, 10'000'000'001), most, true, {}, {}},
    {"large and no room",
     plan_of(100'000'001, 900'000'000'000),
     80'000'000'000,
     false,
     {"tarven: the run would make 100000001 combinations and about 900.0 GB" + large,
      "tarven: the output, about 900.0 GB (945.0 GB with a margin of 5 % for the estimate), would not fit in "
      "the 80.0 GB free on the file system of out; free some space or give --force to start it anyway"},
     {}},
    {"more than a run counts, forced",
     plan_of(2'147'483'648, 20'000'000'000'000),
     most,
     true,
     {"tarven: the sweep has 2147483648" + uncountable},
     {},
     false},
    {"beyond a long long",
     plan_of(most, most, true),
     1000,
     true,
     {"tarven: the sweep has more than 9223372036854775807" + uncountable},
     {},
     false},
};

TEST(SizeGuards, RefuseOrWarnByPlanFreeSpaceAndForce) {
    for (const GuardCase& c : guard_cases) {
        SCOPED_TRACE(c.name);
        const SizeGuardLines lines = size_guards(c.plan, "out", c.free_bytes, c.force);
        EXPECT_EQ(lines.refusals, c.refusals);
        EXPECT_EQ(lines.warnings, c.warnings);
        // False only for the two counts above 2147483647, which are refused although force is set.
        EXPECT_EQ(lines.forceable, c.forceable);
    }
}

TEST(SizeGuards, FreeSpaceOfAnExistingDirectoryOnly) {
    const std::optional<long long> here = free_bytes(".");
    // An assertion that stops the test, since the next line dereferences the value.
    ASSERT_TRUE(here.has_value());
    EXPECT_GE(*here, 0);
    // An absent directory gives no value rather than 0, which would read as a full disk.
    EXPECT_FALSE(free_bytes("/nonexistent/tarven/output_dir").has_value());
}

}  // namespace
}  // namespace tarven
