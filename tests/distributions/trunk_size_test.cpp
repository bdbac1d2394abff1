// Trunk size classes and the height-from-diameter relation. Expected heights are the values
// listed for the relation, and the cubic evaluated in double.
#include "distributions/trunk_size.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>

#include "common/stop.hpp"

namespace tarven {
namespace {

// The cubic below 8 cm, in double.
double cubic_height(double d) { return 0.683 * d + 0.1437 + 0.01517 * d * d - 0.00221 * d * d * d; }

TEST(TrunkHeight, FromDiameter) {
    // Heights are doubles, so the expected values carry no single precision rounding of their own.
    struct Case {
        float diameter_cm;
        double height_m;
    };
    // At 4 cm the cubic gives 2.732 + 0.1437 + 0.24272 - 0.14144 = 2.97698. From 8 cm up the
    // height is constant.
    const Case cases[] = {
        {4.0f, 2.97698},    {7.9f, 5.39654},   {8.0f, 7.44368},           {8.5f, 7.44368},
        {25.0f, 7.44368},   {120.0f, 7.44368}, {1.0f, cubic_height(1.0)}, {5.5f, cubic_height(5.5)},
        {7.9999f, 5.44701},  // just below the cut-off: the step up to 7.44368 follows
    };
    // The tolerance is relative: at 7.44368 m it allows about 3.7e-5 m, enough for single
    // precision rounding.
    for (const Case& c : cases)
        EXPECT_NEAR(trunk_height_of_diameter(c.diameter_cm), c.height_m, 5e-6 * c.height_m) << c.diameter_cm;
    // Every diameter from 8 cm upwards gets the same height, to the bit.
    EXPECT_EQ(trunk_height_of_diameter(8.0f), trunk_height_of_diameter(40.0f));
}

// Builds a histogram from {diameter, density, width} triples, in that order. An empty list leaves
// it as default constructed.
TrunkHistogram histogram(std::initializer_list<std::array<float, 3>> bins) {
    TrunkHistogram h;
    for (const auto& b : bins) {
        // The count goes up before the writes because classes are numbered from 1: the first
        // triple lands at index 1.
        ++h.bins;
        h.diameter(h.bins) = b[0];
        h.density(h.bins) = b[1];
        h.width(h.bins) = b[2];
    }
    return h;
}

TEST(TrunkSizeClasses, DefaultIsOneClassWithUnitWeightsWhateverTheHistogram) {
    // Size code 0 must ignore the histogram, so an empty one and one with two classes have to give
    // the same single class, made from the height and diameter arguments.
    for (const TrunkHistogram& h :
         {TrunkHistogram{}, histogram({{4.0f, 0.05f, 2.0f}, {20.0f, 0.2f, 4.0f}})}) {
        const TrunkSizeClasses c = pdf_tr_size_setup(0, 14.5f, 22.0f, h);
        EXPECT_EQ(c.height_count, 1);
        EXPECT_EQ(c.diameter_count, 1);
        EXPECT_EQ(c.height(1), 14.5f);
        EXPECT_EQ(c.diameter(1), 22.0f);
        EXPECT_EQ(c.height_weight(1), 1.0f);
        EXPECT_EQ(c.diameter_density(1), 1.0f);
        EXPECT_EQ(c.height_width(1), 1.0f);
        EXPECT_EQ(c.diameter_width(1), 1.0f);
    }
}

TEST(TrunkSizeClasses, HistogramClassesCarryTheirDensityWidthAndHeight) {
    struct Bin {
        float diameter, density, width;
        double height;
    };
    // Density times width sums to 0.125 + 0.1875 + 0.25 = 0.5625 here, so a setup that normalised
    // the densities to 1 would fail the exact comparisons below.
    const Bin bins[] = {
        {4.0f, 0.0625f, 2.0f, 2.97698}, {7.9f, 0.125f, 1.5f, 5.39654}, {20.0f, 0.03125f, 8.0f, 7.44368}};
    const TrunkHistogram h = histogram({{bins[0].diameter, bins[0].density, bins[0].width},
                                        {bins[1].diameter, bins[1].density, bins[1].width},
                                        {bins[2].diameter, bins[2].density, bins[2].width}});
    const TrunkSizeClasses c = pdf_tr_size_setup(1, 14.5f, 22.0f, h);
    // The height count stays 1 although every diameter class has its own height, stored under the
    // index of the diameter.
    EXPECT_EQ(c.height_count, 1);
    ASSERT_EQ(c.diameter_count, 3);
    for (int i = 1; i <= 3; ++i) {
        const Bin& b = bins[i - 1];
        EXPECT_EQ(c.diameter(i), b.diameter) << i;
        EXPECT_EQ(c.diameter_density(i), b.density) << i;
        EXPECT_EQ(c.diameter_width(i), b.width) << i;
        EXPECT_EQ(c.height_weight(i), 1.0f) << i;
        EXPECT_EQ(c.height_width(i), 1.0f) << i;
        EXPECT_NEAR(c.height(i), b.height, 5e-6 * b.height) << i;
    }
}

TEST(TrunkSizeClasses, OneHistogramClassKeepsItsDensityAndWidthAsRead) {
    // With one class the counts equal those of size code 0, so it is the density 0.2 and width 5,
    // not 1 and 1, that show the histogram was used.
    const TrunkSizeClasses c = pdf_tr_size_setup(1, 14.5f, 22.0f, histogram({{12.0f, 0.2f, 5.0f}}));
    EXPECT_EQ(c.height_count, 1);
    EXPECT_EQ(c.diameter_count, 1);
    EXPECT_EQ(c.diameter(1), 12.0f);
    EXPECT_EQ(c.diameter_density(1), 0.2f);
    EXPECT_EQ(c.diameter_width(1), 5.0f);
    EXPECT_NEAR(c.height(1), 7.44368, 4e-5);
}

TEST(TrunkSizeClasses, OtherSizeCodesAreError115) {
    // The codes lie on both sides of the valid 0 and 1, so a check of only one bound would be
    // caught.
    for (int code : {-1, 2, 3, 9}) {
        try {
            pdf_tr_size_setup(code, 14.5f, 22.0f, TrunkHistogram{});
            // Reached only when nothing was thrown. It records the failure without leaving the
            // test, so the remaining codes are still tried.
            ADD_FAILURE() << code;
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.error_code, 115) << code;
        }
    }
}

}  // namespace
}  // namespace tarven
