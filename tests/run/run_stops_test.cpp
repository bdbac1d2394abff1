// The reason of a stop in one line, as the manifest's status gives it: from its own line on
// standard error, else its console line, else its logged error, without the program's prefix.
#include "run/run_stops.hpp"

#include <gtest/gtest.h>

#include "common/error_log.hpp"

namespace tarven {
namespace {

TEST(StopReason, IsTheStopsOwnLineWithoutThePrefix) {
    const std::string logged =
        "error 15: " +
        std::string(error_message(15)).substr(std::string(error_message(15)).find_first_not_of(' '));
    const struct {
        Stop stop;
        std::string reason;
    } cases[] = {
        {Stop{0, " CONSOLE LINE", "tarven: sensor.input:21:17: look angle: 95: must be below 90", 1},
         "sensor.input:21:17: look angle: 95: must be below 90"},
        {Stop{0, "   SERIES DID NOT CONVERGE", "", 1}, "SERIES DID NOT CONVERGE"},
        {Stop{15, "", "", 1}, logged},
        {Stop{}, "values of the deck refused"},
    };
    for (const auto& c : cases) EXPECT_EQ(stop_reason(c.stop), c.reason);
}

}  // namespace
}  // namespace tarven
