#include "common/error_log.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/deck.hpp"

namespace tarven {
namespace {

TEST(ErrorLog, EachCodeHasItsFixedLine) {
    const std::pair<int, const char*> cases[] = {
        {3, "*** ERROR -- VARIATION IN PHI OR SIZE MUST BE DEFAULT P.D.F. *** (routine read_configure)"},
        {10, "***ERROR,I not equal to 0,1 or 2 in SET_TWO_FLAGS**"},
        {15, "*** ERROR -- I not equal to 0 or 1 in SET_FLAG ***"},
        {20, " *** ERROR *** DELTA value is equal to zero "},
        {25, "*** ERROR  -- SURFACE TYPE IS OUT OF BOUNDS ***"},
        {30, "*** ERROR  VALUE OF J OUT OF BOUNDS IN ROUTINE STEP"},
        {35, "*** ERROR  VALUE OF J OUT OF BOUNDS IN ROUTINE RESET"},
        {40, " *** ERROR ***  soil gravometric moiture not yet incorporated for frozen soil."},
        {50, "*** ERROR ** ONLY SOIL SURFACE ALLOWED FOR BACKSCATTER"},
        {110, "*** ERROR ** PDF flag for primary branches is out of range."},
        {111, "*** ERROR ** PDF flag for leaves is out of range."},
        {115, "*** ERROR ** PDF flag for trunk size is out of range."},
        {120, "*** ERROR ** DIELECTRIC INPUT FLAG IS OUT OF RANGEin READ_EPS_TABLE"},
        {125, "*** ERROR ** HISTOGRAM INPUT FLAG IS OUT OF RANGEin READ_HISTOGRAM"},
    };
    const auto dir = testing::scratch_dir("ErrorLogCodes");
    for (const auto& [code, message] : cases) {
        write_error(code, dir);
        EXPECT_EQ(testing::read_text(dir / "error_messages.output"), std::string(message) + "\n") << code;
    }
}

TEST(ErrorLog, ALaterErrorReplacesTheFileAndAnUnknownCodeLeavesIt) {
    const auto dir = testing::scratch_dir("ErrorLogReplace");
    std::ofstream(dir / "error_messages.output") << "an old line\nand another, longer old line\n";
    write_error(25, dir);
    EXPECT_EQ(testing::read_text(dir / "error_messages.output"),
              "*** ERROR  -- SURFACE TYPE IS OUT OF BOUNDS ***\n");
    write_error(99, dir);
    EXPECT_EQ(testing::read_text(dir / "error_messages.output"),
              "*** ERROR  -- SURFACE TYPE IS OUT OF BOUNDS ***\n");
}

}  // namespace
}  // namespace tarven
