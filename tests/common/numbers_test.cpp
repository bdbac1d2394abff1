// sin x / x with its flat zone: 1 at x = 0 and over the zone a model takes, and its rule for an
// x that is not a number.
#include "common/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarven {
namespace {

TEST(Sinc, IsOneOverTheFlatZoneAndTheQuotientOutsideIt) {
    EXPECT_EQ(fsinc(0.0f, 0.0f), 1.0f);
    EXPECT_EQ(fsinc(-0.0f, 0.0f), 1.0f);
    EXPECT_EQ(fsinc(0.01f, 0.01f), 1.0f);
    EXPECT_EQ(fsinc(-0.01f, 0.01f), 1.0f);
    const float x = 0.0101f;
    EXPECT_EQ(fsinc(x, 0.01f), fsin(x) / x);
    EXPECT_EQ(fsinc(1e-6f, 0.0f), fsin(1e-6f) / 1e-6f);
}

TEST(Sinc, NotANumberGivesOneOnlyWhenTheModelTakesItAsFlat) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(fsinc(nan, 0.01f)));
    EXPECT_EQ(fsinc(nan, 0.01f, true), 1.0f);
    EXPECT_EQ(fsinc(2.0f, 0.01f, true), fsin(2.0f) / 2.0f);
}

}  // namespace
}  // namespace tarven
