/*
 * Runs the three-component vector helpers over tables of input and expected triples. Products and
 * the clearing of small components are compared for exact equality; normalised vectors get a
 * tolerance, with a separate exact check on zeros. Rows are plain float arrays that make turns
 * into Vec3 just before use.
 */
#include "scattering/vector_ops.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tarven {
namespace {

using Triple = std::array<float, 3>;

Vec3 make(const Triple& t) { return vec3(t[0], t[1], t[2]); }

void expect_components(const Vec3& got, const Triple& want, float tolerance) {
    // Vec3 counts its components from 1, Triple from 0.
    for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(got(j), want[static_cast<std::size_t>(j - 1)], tolerance) << "component " << j;
}

TEST(VectorOps, DotAndCrossOnATable) {
    struct Case {
        Triple a, b;
        float dot;
        Triple cross;
    };
    // The entries are small integers or binary fractions, so float arithmetic is exact here: the
    // sixth row gives 4 + 1 + 0.25 = 5.25. The fourth row swaps the operands of the first, which
    // pins the sign of the cross product.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 0, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, 0, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, 0, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, 0, {0, 0, -1}},
        {{1, 2, 3}, {4, 5, 6}, 32, {-3, 6, -3}},
        {{2, -1, 0.5f}, {2, -1, 0.5f}, 5.25f, {0, 0, 0}},
        {{-1, 0.25f, 4}, {3, 8, -2}, -9, {-32.5f, 10, -8.75f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dot(make(c.a), make(c.b)), c.dot);
        EXPECT_EQ(cross(make(c.a), make(c.b)), make(c.cross));
    }
}

TEST(VectorOps, CheckmagClearsOnlyComponentsStrictlyBelowTheThreshold) {
    // The largest float under 1e-5f, so the rows test the threshold from both sides with no gap.
    const float below = std::nextafter(1e-5f, 0.0f);
    struct Case {
        Triple a, b;
    };
    const Case cases[] = {
        {{1e-5f, -1e-5f, below}, {1e-5f, -1e-5f, 0}},
        {{-below, 0.5f, 9e-6f}, {0, 0.5f, 0}},
        {{1e-7f, -3e-6f, -2}, {0, 0, -2}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(cleared_residues(make(c.a)), make(c.b));
}

TEST(VectorOps, VctsmthNormalisesAndClearsResidues) {
    struct Case {
        Triple a, b;
    };
    const float r = 1.0f / std::sqrt(3.0f);
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},          // the zero vector is returned as it is
        {{1, 1e-6f, 0}, {1, 0, 0}},      // a residue below 1e-5 is cleared
        {{1000, 0.005f, 0}, {1, 0, 0}},  // below 1e-5 only once normalised
        {{1, 2e-5f, 0}, {1, 2e-5f, 0}},  // kept
        {{3, 4, 0}, {0.6f, 0.8f, 0}},   {{0, 0, -7}, {0, 0, -1}},
        {{2, -2, 2}, {r, -r, r}},       {{-4.37e-8f, 0, -1}, {0, 0, -1}},  // a rounding residue of cos(pi/2)
    };
    for (const Case& c : cases) {
        const Vec3 b = smoothed_unit(make(c.a));
        expect_components(b, c.b, 1e-7f);
        // The tolerance alone would accept the 4.37e-8 residue of the last row, so expected zeros
        // are compared exactly.
        for (int j = 1; j <= 3; ++j) {
            if (c.b[static_cast<std::size_t>(j - 1)] == 0.0f) {
                EXPECT_EQ(b(j), 0.0f);
            }
        }
    }
}

}  // namespace
}  // namespace tarven
