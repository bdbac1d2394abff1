/*
 * Exercises the column-based deck reader at two levels. Plain functions first turn a field's text
 * into a number, reporting bad text through their bool result; DeckFile then opens a named file in
 * a directory and hands out lines whose fields are picked by column. The fixture writes small
 * files into a scratch directory, and failures arrive as a thrown Stop whose diagnostic text is
 * compared.
 */
#include "input/deck_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "common/stop.hpp"
#include "support/deck.hpp"

namespace tarven {
namespace {

// One field text, the implied decimal count passed with it, and the result, which is compared
// exactly rather than within a tolerance.
struct RealCase {
    const char* text;
    int decimals;
    float expected;
};

TEST(FieldRules, RealFieldsFollowTheImpliedDecimalRule) {
    const RealCase cases[] = {
        {"  1050", 2, 10.5f},                          // no point: two implied decimals
        {" 10.50", 2, 10.5f},                          // a point is read as written
        {"    05", 2, 0.05f},                          // the digits 05 right-aligned in a 4-column step field
        {"  .05", 2, 0.05f},   {"1 0 5 0", 2, 10.5f},  // blanks inside are ignored
        {"      ", 4, 0.0f},                           // all blank reads as zero
        {" -2500", 4, -0.25f}, {"+3.", 1, 3.0f},      {"5000", 4, 0.5f},
        {"1.5E3", 2, 1500.0f}, {"15E2", 1, 150.0f},  // implied decimals apply to a mantissa without a point
        {"2.5d-1", 0, 0.25f},  {"0.1", 0, 0.1f},     // the nearest single-precision value
    };
    for (const RealCase& c : cases) {
        // Starting from -1 shows that a blank field really stores 0 instead of leaving the
        // variable untouched.
        float value = -1.0f;
        EXPECT_TRUE(parse_real_field(c.text, c.decimals, value)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST(FieldRules, TextThatIsNotANumberIsRejected) {
    // "1e99" is well formed but exceeds the float range, and "\t1" shows that a tab does not count
    // as an ignorable blank.
    for (const char* text : {"1.2.3", "abc", "1,5", "--1", "1e", "1e+", ".", "-", "1.0x", "1e99", "\t1"}) {
        float value = 0.0f;
        EXPECT_FALSE(parse_real_field(text, 2, value)) << text;
    }
    // 1234567890 would fit a 32-bit int, so its refusal pins a limit tighter than the type's own
    // range.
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
    std::filesystem::path dir =
        testing::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // DeckFile opens the file.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

// Runs the action and returns the diagnostic of the Stop it throws, checking on the way that it
// carries error code 0 and exit status 1. Without a Stop it records a failure and returns an empty
// string.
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
    // Columns count from 1 and include both ends: 1-8 hold "    12.5" and 9-11 hold "  7".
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
    EXPECT_NE(
        diagnostic_of([&] { DeckFile(dir, "absent.input"); }).find("cannot open input file absent.input"),
        std::string::npos);
}

// Only a regular file of a deck's size is read: a device, a FIFO, a huge file or a line far
// beyond any deck's is refused with its name before the reader holds it in memory.
TEST_F(DeckFileTest, OnlyRegularFilesOfADecksSizeAreRead) {
    std::filesystem::create_symlink("/dev/zero", dir / "device.input");
    // Opening a FIFO for reading normally blocks until a writer appears, so the refusal must come
    // without such a wait.
    ASSERT_EQ(::mkfifo((dir / "fifo.input").c_str(), 0600), 0);
    {
        std::ofstream huge(dir / "huge.input");
        huge << "a line\n";
    }
    std::filesystem::resize_file(dir / "huge.input", max_deck_file_bytes + 1);  // sparse
    // The overlong line is the second, so the message must also count lines correctly.
    write("long.input", "short\n" + std::string(max_deck_line_chars + 1, '1') + "\n");
    const std::string folder = " in " + dir.string() + ": ";
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"device.input", "tarven: cannot read input file device.input" + folder +
                             "it is not a regular file (a device, a FIFO or a socket)"},
        {"fifo.input", "tarven: cannot read input file fifo.input" + folder +
                           "it is not a regular file (a device, a FIFO or a socket)"},
        {"huge.input", "tarven: cannot read input file huge.input" + folder +
                           "it holds 16777217 bytes, more than "
                           "the 16 MiB a deck file may have"},
        {"long.input",
         "tarven: long.input:2: the line holds 4097 characters, more than the 4096 a deck line may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diagnostic_of([&] { DeckFile(dir, c.name); }), c.message);
    }
}

TEST_F(DeckFileTest, LinesEndingInACarriageReturnAloneAreNamedAsSuch) {
    // With no line feed anywhere, splitting at line feeds would see this text as one line.
    write("f.input", "one\rtwo\r   1.5\r");
    EXPECT_EQ(diagnostic_of([&] { DeckFile(dir, "f.input"); }),
              "tarven: f.input: its lines end in a carriage return alone (CR); save it with line feeds (LF "
              "or CR LF) "
              "as line ends");
    write("g.input", "one\r\ntwo\r\n   1.5\r\n");  // CR LF reads
    EXPECT_EQ(DeckFile(dir, "g.input").line(3).real(1, 6, 0), 1.5f);
}

}  // namespace
}  // namespace tarven
