// The principal square root shared by the single-precision propagation and the series, in each
// precision against the root of the widest type.
#include "common/principal_sqrt.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <limits>

namespace tarven {
namespace {

template <class R>
void expect_principal_roots() {
    const long double values[][2] = {{3, 4},     {-3, 4},     {-3, -4},           {3, -4},
                                     {0, 2},     {0, -0.02L}, {-0.0375L, -0.02L}, {1.5e3L, -2.2e3L},
                                     {-1e6L, 1}, {-1e6L, -1}, {-2e8L, 3e3L},      {1e-20L, 1e-21L}};
    const long double eps = std::numeric_limits<R>::epsilon();
    for (const auto& v : values) {
        const std::complex<R> z(static_cast<R>(v[0]), static_cast<R>(v[1]));
        // The root of the value as stored in R, in the widest type.
        const std::complex<long double> ref = std::sqrt(std::complex<long double>(z.real(), z.imag()));
        const std::complex<R> w = principal_sqrt(z);
        // A few roundings of R; close to the negative real axis the first-order expansion adds
        // (Im / Re)^2 / 8 at most, below 1e-8 here.
        const long double tolerance =
            (8 * eps + 1e-8L * (v[0] < 0 && -v[0] > 1e4L * std::abs(v[1]))) * std::abs(ref);
        EXPECT_NEAR(w.real(), ref.real(), tolerance) << v[0] << " " << v[1];
        EXPECT_NEAR(w.imag(), ref.imag(), tolerance) << v[0] << " " << v[1];
        EXPECT_GE(w.real(), 0) << v[0] << " " << v[1];
    }
    // On the real axis the roots are exact, and a negative real number has the root +i sqrt(-x)
    // whatever the sign of its zero imaginary part (std::sqrt gives -i sqrt(-x) for -0).
    EXPECT_EQ(principal_sqrt(std::complex<R>(4, 0)), std::complex<R>(2, 0));
    EXPECT_EQ(principal_sqrt(std::complex<R>(-4, 0)), std::complex<R>(0, 2));
    EXPECT_EQ(principal_sqrt(std::complex<R>(-4, -R(0))), std::complex<R>(0, 2));
    EXPECT_EQ(principal_sqrt(std::complex<R>(0, 0)), std::complex<R>(0, 0));
}

TEST(PrincipalSqrt, SinglePrecision) { expect_principal_roots<float>(); }
TEST(PrincipalSqrt, DoublePrecision) { expect_principal_roots<double>(); }
TEST(PrincipalSqrt, LongDouble) { expect_principal_roots<long double>(); }

}  // namespace
}  // namespace tarven
