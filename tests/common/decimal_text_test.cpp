// A real as the decimal a deck means by it: the shortest decimal with at most the deck's
// decimals that reads back as the same single-precision value, else the shortest round trip.
#include "common/decimal_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "common/console.hpp"

namespace tarven {
namespace {

float drifted_sum() {
    float sum = 0.0f;
    for (int n = 0; n < 10; ++n) sum = sum + 0.1f;
    return sum;
}

TEST(DecimalText, WritesTheShortestDecimalWithTheDecksDecimals) {
    struct Case {
        float v;
        int decimals;
        const char* text;
        bool fallback;  // no decimal with that many decimals reads back as v
    };
    const Case cases[] = {
        {0.35f, 2, "0.35", false},
        {0.1f, 1, "0.1", false},
        {0.1f, 4, "0.1", false},
        {25.0f, 2, "25", false},
        {0.0f, 3, "0", false},
        {-0.0f, 2, "0", false},
        {-1.5f, 1, "-1.5", false},
        {1e-4f, 4, "0.0001", false},
        {3000000.0f, 2, "3000000", false},
        {1048576.125f, 2, "1048576.1", false},  // a coarse float: fewer decimals read back
        {0.00004f, 4, "4e-05", true},
        {drifted_sum(), 1, "1.0000001", true},
        {std::nextafter(0.1f, 0.0f), 2, "0.099999994", true},
        {0.35f, 1, "0.35", true},
        {0.125f, 2, "0.125", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.decimals) + " decimals");
        EXPECT_EQ(decimal_text(c.v, c.decimals), c.text);
        EXPECT_EQ(shortest_decimal(c.v, c.decimals).has_value(), !c.fallback);
        if (c.fallback) {
            EXPECT_EQ(decimal_text(c.v, c.decimals), list_directed(c.v));
        }
    }
}

// Over many floats: the text reads back as v, has at most the decimals allowed, and no decimal
// with fewer decimals reads back (the nearest one of each count is the only candidate).
TEST(DecimalText, IsTheShortestDecimalThatReadsBack) {
    std::srand(12345);
    for (int n = 0; n < 20000; ++n) {
        const float magnitude = std::pow(10.0f, static_cast<float>(std::rand() % 12 - 6));
        const float v = (static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX) - 0.5f) * magnitude;
        const int decimals = std::rand() % 9;
        const std::string text = decimal_text(v, decimals);
        SCOPED_TRACE(list_directed(v) + " with " + std::to_string(decimals) + " decimals: " + text);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), v);
        EXPECT_FALSE(v == 0.0f && text.front() == '-');  // never "-0"
        if (!shortest_decimal(v, decimals)) {
            EXPECT_EQ(text, list_directed(v));
            char nearest[80];
            std::snprintf(nearest, sizeof nearest, "%.*f", decimals, static_cast<double>(v));
            EXPECT_NE(std::strtof(nearest, nullptr), v) << nearest;
            continue;
        }
        const int has = decimals_of(text);
        ASSERT_GE(has, 0);
        EXPECT_LE(has, decimals);
        for (int fewer = 0; fewer < has; ++fewer) {
            char nearest[80];
            std::snprintf(nearest, sizeof nearest, "%.*f", fewer, static_cast<double>(v));
            EXPECT_NE(std::strtof(nearest, nullptr), v) << nearest;
        }
    }
}

// Every decimal k / 10^d written with d decimals reads back as itself, without trailing zeros.
TEST(DecimalText, GivesBackEveryDecimalAsWritten) {
    for (int decimals = 0; decimals <= 4; ++decimals) {
        for (int k = -2500; k <= 2500; k += 7) {
            char written[32];
            std::snprintf(written, sizeof written, "%s%d.%0*d", k < 0 ? "-" : "", std::abs(k) / 10000, 4,
                          std::abs(k) % 10000);
            // written has 4 decimals; keep `decimals` of them when the rest are zeros.
            std::string text = written;
            while (text.back() == '0') text.pop_back();
            if (text.back() == '.') text.pop_back();
            if (text == "-0") text = "0";
            const int needed = decimals_of(text);
            if (needed > decimals) continue;
            EXPECT_EQ(decimal_text(std::strtof(written, nullptr), decimals), text) << written;
        }
    }
}

TEST(ScaledDecimal, IsTheNearestDecimalTimesAPowerOfTen) {
    struct Case {
        float v;
        int decimals;
        std::optional<long long> scaled;
    };
    const Case cases[] = {
        {0.35f, 2, 35},
        {0.35000002f, 2, 35},
        {-1.5f, 1, -15},
        {0.125f, 2, 12},  // an exact tie rounds to even
        {-0.0f, 3, 0},
        {25.0f, 0, 25},
        {1e20f, 2, std::nullopt},
        {std::numeric_limits<float>::infinity(), 2, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(scaled_decimal(c.v, c.decimals), c.scaled) << c.v;
}

TEST(ScaledText, WritesTheDecimalWithoutTrailingZeros) {
    struct Case {
        long long scaled;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {35, 2, "0.35"}, {-5, 2, "-0.05"}, {2500, 2, "25"},  {0, 3, "0"},
        {7, 0, "7"},     {120, 1, "12"},   {-15, 1, "-1.5"}, {1, 4, "0.0001"},
    };
    for (const Case& c : cases) EXPECT_EQ(scaled_text(c.scaled, c.decimals), c.text) << c.scaled;
}

TEST(DecimalsOf, CountsTheDigitsAfterThePointOfAFixedDecimal) {
    struct Case {
        const char* text;
        int decimals;
    };
    const Case cases[] = {{"0.35", 2}, {"25", 0},    {"-1.5", 1}, {"0.0001", 4}, {"4e-05", -1},
                          {"nan", -1}, {"-inf", -1}, {"", -1},    {"1.", -1},    {".5", -1}};
    for (const Case& c : cases) EXPECT_EQ(decimals_of(c.text), c.decimals) << c.text;
}

TEST(PaddedTo, AppendsZerosToAFixedDecimalOnly) {
    struct Case {
        const char* text;
        int decimals;
        const char* padded;
    };
    const Case cases[] = {{"0.1", 2, "0.10"},  {"25", 2, "25.00"},    {"5.3", 2, "5.30"},
                          {"0.35", 2, "0.35"}, {"0.125", 2, "0.125"}, {"4e-05", 6, "4e-05"},
                          {"7", 0, "7"},       {"-1.5", 3, "-1.500"}};
    for (const Case& c : cases) EXPECT_EQ(padded_to(c.text, c.decimals), c.padded) << c.text;
}

}  // namespace
}  // namespace tarven
