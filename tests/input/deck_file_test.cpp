#include "input/deck_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "common/stop.hpp"
#include "support/deck.hpp"

namespace tarven {
namespace {

struct RealCase {
    const char* text;
    int decimals;
    float expected;
};

TEST(FieldRules, RealFieldsFollowTheImpliedDecimalRule) {
    const RealCase cases[] = {
        {"  1050", 2, 10.5f},     // no point: two implied decimals
        {" 10.50", 2, 10.5f},     // a point is read as written
        {"    05", 2, 0.05f},     // the digits 05 right-aligned in a 4-column step field
        {"  .05", 2, 0.05f},
        {"1 0 5 0", 2, 10.5f},    // blanks inside are ignored
        {"      ", 4, 0.0f},      // all blank reads as zero
        {" -2500", 4, -0.25f},
        {"+3.", 1, 3.0f},
        {"5000", 4, 0.5f},
        {"1.5E3", 2, 1500.0f},
        {"15E2", 1, 150.0f},      // implied decimals apply to a mantissa without a point
        {"2.5d-1", 0, 0.25f},
        {"0.1", 0, 0.1f},         // the nearest single-precision value
    };
    for (const RealCase& c : cases) {
        float value = -1.0f;
        EXPECT_TRUE(parse_real_field(c.text, c.decimals, value)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST(FieldRules, TextThatIsNotANumberIsRejected) {
    for (const char* text : {"1.2.3", "abc", "1,5", "--1", "1e", "1e+", ".", "-", "1.0x", "1e99", "\t1"}) {
        float value = 0.0f;
        EXPECT_FALSE(parse_real_field(text, 2, value)) << text;
    }
    for (const char* text : {"1.0", "x", "+", "1-", "1234567890"}) {
        int value = 0;
        EXPECT_FALSE(parse_integer_field(text, value)) << text;
    }
}

TEST(FieldRules, IntegerFields) {
    int value = -1;
    EXPECT_TRUE(parse_integer_field("  ", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(parse_integer_field(" 1 2", value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(parse_integer_field("-7", value));
    EXPECT_EQ(value, -7);
}

class DeckFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir = testing::scratch_dir(
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

std::string diagnostic_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.error_code, 0);
        EXPECT_EQ(stop.status, 1);
        return stop.diagnostic;
    }
    ADD_FAILURE() << "no stop";
    return {};
}

TEST_F(DeckFileTest, FieldsAreReadByColumnAndShortLinesArePaddedWithBlanks) {
    write("f.input", "skipped\r\n    12.5  7\n");
    DeckFile file(dir, "f.input");
    const DeckLine line = file.line(2);
    EXPECT_EQ(line.real(1, 8, 2), 12.5f);
    EXPECT_EQ(line.integer(9, 11), 7);
    EXPECT_EQ(line.real(20, 30, 3), 0.0f);  // beyond the end of the line
}

TEST_F(DeckFileTest, ErrorsNameTheFileTheLineAndTheColumns) {
    write("f.input", "one\ntwo\n   1x.5\n");
    EXPECT_EQ(diagnostic_of([&] { DeckFile(dir, "f.input").line(3).real(2, 7, 2); }),
              "tarven: f.input:3:2-7: \"  1x.5\" is not a number");
    EXPECT_EQ(diagnostic_of([&] { DeckFile(dir, "f.input").line(5); }),
              "tarven: f.input ends after line 3, but line 4 is required");
    EXPECT_NE(diagnostic_of([&] { DeckFile(dir, "absent.input"); })
                  .find("cannot open input file absent.input"),
              std::string::npos);
}

TEST_F(DeckFileTest, LinesEndingInACarriageReturnAloneAreNamedAsSuch) {
    write("f.input", "one\rtwo\r   1.5\r");
    EXPECT_EQ(diagnostic_of([&] { DeckFile(dir, "f.input"); }),
              "tarven: f.input: its lines end in a carriage return alone (CR); save it with line feeds (LF or CR LF) "
              "as line ends");
    write("g.input", "one\r\ntwo\r\n   1.5\r\n");  // CR LF reads
    EXPECT_EQ(DeckFile(dir, "g.input").line(3).real(1, 6, 0), 1.5f);
}

}  // namespace
}  // namespace tarven
