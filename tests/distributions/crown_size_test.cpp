// The size classes of crown constituents: the 8-point quadrature of the normal distribution, the
// log-normal classes about their median, the histogram normalised and scaled to the deck's means.
#include "distributions/crown_size.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tarven {
namespace {

// E[x^k] of the standard normal: 0 for odd k, (k - 1)!! for even k.
double normal_moment(int k) {
    if (k % 2 == 1) return 0.0;
    double m = 1.0;
    for (int j = k - 1; j > 1; j -= 2) m *= j;
    return m;
}

TEST(NormalQuadrature, IntegratesTheMomentsUpTo15Exactly) {
    const NormalQuadrature& q = normal_quadrature_8;
    for (int k = 0; k <= 15; ++k) {
        double sum = 0.0, magnitude = 0.0;
        for (int i = 0; i < NormalQuadrature::points; ++i) {
            const double term =
                q.weight[static_cast<std::size_t>(i)] * std::pow(q.node[static_cast<std::size_t>(i)], k);
            sum += term;
            magnitude += std::abs(term);
        }
        // Exact up to the rounding of the double sum.
        EXPECT_NEAR(sum, normal_moment(k), 4.0e-16 * magnitude + 1.0e-300) << "moment " << k;
    }
}

TEST(NormalQuadrature, NodesAreTheRootsOfTheDegree8OrthogonalPolynomial) {
    for (const double x : normal_quadrature_8.node) {
        const double x2 = x * x;
        const std::array<double, 5> terms{x2 * x2 * x2 * x2, -28.0 * x2 * x2 * x2, 210.0 * x2 * x2,
                                          -420.0 * x2, 105.0};
        double p = 0.0, magnitude = 0.0;
        for (const double t : terms) {
            p += t;
            magnitude += std::abs(t);
        }
        EXPECT_NEAR(p, 0.0, 1.0e-15 * magnitude) << x;
    }
}

TEST(NormalQuadrature, IsNotExactForMoment16) {
    // 15!! = 2027025 for k = 16; a rule of 8 points is exact to degree 15 only.
    const NormalQuadrature& q = normal_quadrature_8;
    double sum = 0.0;
    for (int i = 0; i < NormalQuadrature::points; ++i)
        sum += q.weight[static_cast<std::size_t>(i)] * std::pow(q.node[static_cast<std::size_t>(i)], 16);
    EXPECT_LT(sum, normal_moment(16) - 1.0);
}

TEST(CrownSizeClasses, WithoutADistributionOneClassOfTheDecksSize) {
    const CrownSizeClasses c = crown_size_classes(CrownSizeDistribution{}, 4.0f, 1.5f, true);
    ASSERT_EQ(c.count, 1);
    EXPECT_EQ(c.classes[0].diameter_cm, 4.0f);
    EXPECT_EQ(c.classes[0].size, 1.5f);
    EXPECT_EQ(c.classes[0].weight, 1.0f);
}

TEST(CrownSizeClasses, ALogNormalHasTheDecksDiameterAsItsMedian) {
    CrownSizeDistribution d;
    d.form = SizeForm::lognormal;
    d.spread = 0.5f;
    for (const bool follows : {true, false}) {
        const CrownSizeClasses c = crown_size_classes(d, 2.0f, 3.0f, follows);
        ASSERT_EQ(c.count, 8);
        double weights = 0.0;
        for (int i = 0; i < 8; ++i) {
            const SizeClass& s = c.classes[static_cast<std::size_t>(i)];
            const double x = normal_quadrature_8.node[static_cast<std::size_t>(i)];
            EXPECT_FLOAT_EQ(s.diameter_cm, static_cast<float>(2.0 * std::exp(0.5 * x)));
            EXPECT_FLOAT_EQ(s.size, follows ? static_cast<float>(3.0 * std::exp(0.5 * x)) : 3.0f);
            weights += s.weight;
            // Symmetric in ln d about the median.
            const SizeClass& mirror = c.classes[static_cast<std::size_t>(7 - i)];
            EXPECT_NEAR(std::log(s.diameter_cm / 2.0), -std::log(mirror.diameter_cm / 2.0), 1.0e-6);
        }
        EXPECT_NEAR(weights, 1.0, 1.0e-6);
    }
}

TEST(CrownSizeClasses, AHistogramIsNormalisedAndScaledToTheDecksMeans) {
    CrownSizeDistribution d;
    d.form = SizeForm::histogram;
    d.classes = 2;
    d.diameter(1) = 1.0f, d.size(1) = 0.5f, d.weight(1) = 10.0f;
    d.diameter(2) = 3.0f, d.size(2) = 1.5f, d.weight(2) = 30.0f;
    // Means 2.5 cm and 1.25: as written under a deck of those values, doubled under twice them.
    const CrownSizeClasses same = crown_size_classes(d, 2.5f, 1.25f, true);
    ASSERT_EQ(same.count, 2);
    EXPECT_EQ(same.classes[0].diameter_cm, 1.0f);
    EXPECT_EQ(same.classes[1].size, 1.5f);
    EXPECT_EQ(same.classes[0].weight, 0.25f);
    EXPECT_EQ(same.classes[1].weight, 0.75f);
    const CrownSizeClasses doubled = crown_size_classes(d, 5.0f, 2.5f, false);
    EXPECT_EQ(doubled.classes[0].diameter_cm, 2.0f);
    EXPECT_EQ(doubled.classes[1].diameter_cm, 6.0f);
    EXPECT_EQ(doubled.classes[0].size, 1.0f);
    EXPECT_EQ(doubled.classes[1].size, 3.0f);
}

TEST(CrownSizeClasses, OneHistogramClassIsTheDecksSizeWhateverItsValues) {
    CrownSizeDistribution d;
    d.form = SizeForm::histogram;
    d.classes = 1;
    d.diameter(1) = 0.7f, d.size(1) = 0.03f, d.weight(1) = 7.0f;
    const CrownSizeClasses c = crown_size_classes(d, 4.1f, 1.3f, true);
    ASSERT_EQ(c.count, 1);
    EXPECT_EQ(c.classes[0].diameter_cm, 4.1f);
    EXPECT_EQ(c.classes[0].size, 1.3f);
    EXPECT_EQ(c.classes[0].weight, 1.0f);
}

}  // namespace
}  // namespace tarven
