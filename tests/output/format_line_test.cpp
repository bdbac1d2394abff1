#include "output/format_line.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace tarven {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float largest = std::numeric_limits<float>::max();
constexpr float smallest = std::numeric_limits<float>::denorm_min();

struct RealCase {
    float value;
    int w;
    int d;
    const char* expected;
};

TEST(FormatF, FieldsMatchFortranOutput) {
    const RealCase cases[] = {
        {0.5f, 6, 3, " 0.500"},  // leading zero when there is room
        {0.5f, 4, 3, ".500"},    // dropped when there is not
        {-0.5f, 6, 3, "-0.500"},
        {-0.5f, 5, 3, "-.500"},
        {0.0f, 5, 2, " 0.00"},
        {0.0f, 3, 2, ".00"},
        {0.125f, 5, 2, " 0.12"},  // exact ties round to even
        {0.375f, 5, 2, " 0.38"},
        {99.995f, 7, 2, " 100.00"},      // just above the tie in binary, with a carry
        {0.1f, 12, 10, "0.1000000015"},  // the exact binary value
        {9.96f, 4, 1, "10.0"},           // the carry widens the number
        {9.96f, 3, 1, "***"},
        {0.996f, 4, 2, "1.00"},
        {-0.996f, 4, 2, "****"},
        {1234.5f, 6, 1, "1234.5"},
        {12345.5f, 6, 1, "******"},
        {-0.001f, 5, 2, "-0.00"},  // a negative value rounding to zero keeps its sign
        {-0.001f, 4, 2, "-.00"},
        {-0.001f, 3, 2, "***"},
        {-0.0f, 5, 2, "-0.00"},
        {-smallest, 8, 3, "  -0.000"},
        {2.5f, 5, 0, "   2."},  // d = 0 keeps the point, ties to even
        {0.5f, 5, 0, "   0."},
        {0.4f, 2, 0, "0."},  // the zero is the only digit and stays
        {0.4f, 1, 0, "*"},
        {-0.4f, 3, 0, "-0."},
        {largest, 45, 2, "   340282346638528859811704183484516925440.00"},
        {nan, 5, 2, "*****"},
        {inf, 5, 2, "*****"},
        {-inf, 5, 2, "*****"},
        {1.0f, 3, -1, "***"},  // impossible descriptor
        {1.0f, 0, 0, ""},
    };
    for (const RealCase& c : cases) {
        EXPECT_EQ(format_f(c.value, c.w, c.d), c.expected) << c.value << " in F" << c.w << '.' << c.d;
    }
}

TEST(FormatE, FieldsMatchFortranOutput) {
    const RealCase cases[] = {
        {12.5f, 11, 4, " 0.1250E+02"},
        {12.5f, 9, 4, ".1250E+02"},  // leading zero dropped when there is no room
        {-12.5f, 11, 4, "-0.1250E+02"},
        {-12.5f, 10, 4, "-.1250E+02"},
        {-12.5f, 9, 4, "*********"},
        {1.0f, 11, 4, " 0.1000E+01"},
        {-0.001f, 11, 4, "-0.1000E-02"},
        {0.0f, 11, 4, " 0.0000E+00"},  // zero has exponent zero
        {0.0f, 9, 4, ".0000E+00"},
        {-0.0f, 11, 4, "-0.0000E+00"},
        {9.99995f, 11, 4, " 0.1000E+02"},  // the mantissa carries into the exponent
        {0.25f, 10, 1, "   0.2E+00"},      // exact tie to even, single digit
        {0.96f, 10, 1, "   0.1E+01"},
        {0.1f, 16, 10, "0.1000000015E+00"},
        {123456789.0f, 14, 7, " 0.1234568E+09"},
        {largest, 11, 4, " 0.3403E+39"},
        {smallest, 11, 4, " 0.1401E-44"},
        {nan, 11, 4, "***********"},
        {inf, 11, 4, "***********"},
        {-inf, 11, 4, "***********"},
        {12.5f, 10, 0, "**********"},  // impossible descriptor
        {12.5f, 0, 4, ""},
    };
    for (const RealCase& c : cases) {
        EXPECT_EQ(format_e(c.value, c.w, c.d), c.expected) << c.value << " in E" << c.w << '.' << c.d;
    }
}

TEST(FormatI, FieldsAreRightJustifiedOrStars) {
    const struct {
        long value;
        int w;
        const char* expected;
    } cases[] = {
        {0, 1, "0"},
        {123, 5, "  123"},
        {-12, 3, "-12"},
        {-123, 3, "***"},  // the sign takes a column
        {-1, 1, "*"},
        {LONG_MIN, 20, "-9223372036854775808"},
        {LONG_MIN, 19, "*******************"},
        {5, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_i(c.value, c.w), c.expected) << c.value << " in I" << c.w;
    }
}

// Whatever the value, a real field is exactly w characters and carries no text other
// than digits, signs, the point and the exponent letter.
TEST(FormatFields, RealFieldsKeepTheirWidth) {
    const float values[] = {0.0f,      -0.0f,    1e-30f,   -3.7e-5f, 0.49999997f, 1.0f, -99.99f,
                            12345.67f, 6.02e23f, -largest, smallest, nan,         inf,  -inf};
    for (const float v : values) {
        for (int w = 1; w <= 14; ++w) {
            for (int d = 0; d <= 6; ++d) {
                const std::string f = format_f(v, w, d);
                const std::string e = format_e(v, w, d);
                EXPECT_EQ(f.size(), static_cast<std::size_t>(w)) << v << " F" << w << '.' << d;
                EXPECT_EQ(e.size(), static_cast<std::size_t>(w)) << v << " E" << w << '.' << d;
                EXPECT_EQ(f.find_first_not_of(" -.0123456789*"), std::string::npos) << f;
                EXPECT_EQ(e.find_first_not_of(" +-.0123456789E*"), std::string::npos) << e;
            }
        }
    }
}

TEST(LineBuilder, WritesFieldsLeftToRight) {
    LineBuilder line;
    line.text("RUN")
        .x(2)
        .a("ab", 5)      // short text is right-justified
        .a("abcdef", 3)  // long text keeps its leftmost characters
        .i(42, 4)
        .l(true)
        .l(false, 3)
        .f(0.5f, 6, 3)
        .e(12.5f, 11, 4)
        .f(nan, 4, 1)
        .x(0)
        .a("zzz", 0)
        .text("|");
    EXPECT_EQ(line.str(), "RUN     ababc  42T  F 0.500 0.1250E+02****|");
}

}  // namespace
}  // namespace tarven
