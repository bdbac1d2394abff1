#pragma once
// Checks on the orientation averages of crown constituents shared by the tests.
#include <gtest/gtest.h>

#include "layers/constituent_average.hpp"

namespace tarven::testing {

// Every orientation is counted with its mirror image, so no phase matrix couples co- and
// cross-polarised intensities and no M matrix is cross-polarised: exactly zero, not nearly.
inline void expect_no_coupling(const ConstituentAverages& a) {
    for (int k = 1; k <= 4; ++k) {
        for (int i = 1; i <= 2; ++i) {
            for (int j = 3; j <= 4; ++j) {
                EXPECT_EQ(a.phase(k)(i, j), 0.0f) << k;
                EXPECT_EQ(a.phase(k)(j, i), 0.0f) << k;
            }
        }
    }
    for (int d = 1; d <= 2; ++d) {
        EXPECT_EQ(a.m_mat(d)(1, 2), cfloat(0.0f, 0.0f));
        EXPECT_EQ(a.m_mat(d)(2, 1), cfloat(0.0f, 0.0f));
    }
}

}  // namespace tarven::testing
