/*
 * Checks the polarimetric matrix routines against independent calculations in double precision.
 * Reference values start from a field (E_v, E_h): its Stokes vector is formed by definition and
 * compared with what the matrix under test does to the incident Stokes vector. Matrix products are
 * tested by their action on a vector, with the factors applied one after the other. Inputs come
 * from a generator with a fixed seed that each test creates anew, so a test does not depend on the
 * others. The square root is compared with the standard library's, and the separation of matrix
 * kinds is settled at compile time.
 */
#include "polarimetry/polarimetry.hpp"
#include "common/principal_sqrt.hpp"

#include <gtest/gtest.h>

#include <type_traits>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <random>

#include "support/matrices.hpp"

namespace tarven {
namespace {

using cdouble = std::complex<double>;
using Field = std::array<cdouble, 2>;  // (E_v, E_h)
using Stokes = std::array<double, 4>;  // (I_v, I_h, U, V)
using CVector = std::array<cdouble, 4>;

// Float rounding is the unit of the tolerances, although the references are computed in double:
// the routines under test work on float elements.
constexpr double eps = std::numeric_limits<float>::epsilon();

// The modified Stokes vector from its definition.
Stokes stokes_of(const Field& e) {
    // Conjugating the second factor fixes the sign of V. For E = (1, i) the product is -i and the
    // vector (1, 1, 0, -2); the other choice would give +2.
    const cdouble cross = e[0] * std::conj(e[1]);
    return {std::norm(e[0]), std::norm(e[1]), 2.0 * cross.real(), 2.0 * cross.imag()};
}

// Row 1 gives the v component and row 2 the h component. It is a plain matrix-vector product, so
// the extinction test also uses it for M E.
Field scatter(const CMat2& s, const Field& e) {
    auto at = [&](int p, int q) { return cdouble(s(p, q)); };
    return {at(1, 1) * e[0] + at(1, 2) * e[1], at(2, 1) * e[0] + at(2, 2) * e[1]};
}

// Matrix indices run from 1 and vector indices from 0, hence the shifts by one. The sums are kept
// in double.
Stokes act(const Mat4& a, const Stokes& x) {
    Stokes y{};
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) y[j - 1] += a(j, i) * x[i - 1];
    return y;
}

// Serves real and complex matrices alike, since each element is widened to a double complex number
// before it is multiplied.
template <class T>
CVector act(const FArray2<T, 4, 4>& a, const CVector& x) {
    CVector y{};
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) y[j - 1] += cdouble(a(j, i)) * x[i - 1];
    return y;
}

// Largest modulus among the four elements, 0 for a zero vector.
double max_abs(const CVector& x) {
    double m = 0.0;
    for (const cdouble& v : x) m = std::max(m, std::abs(v));
    return m;
}

// The values depend on the order of the draws: an added or moved call changes all later inputs of
// the same test.
class Random {
public:
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine_); }
    // Braces fix the order of evaluation, real part first, which a call in parentheses would leave
    // open. The modulus can reach sqrt(2) times the scale.
    cfloat complex(float scale) { return {uniform(-scale, scale), uniform(-scale, scale)}; }
    CMat2 amplitude() {
        CMat2 s;
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 2; ++j) s(j, k) = complex(1.0f);
        return s;
    }
    Field field() { return {cdouble(complex(1.0f)), cdouble(complex(1.0f))}; }
    Mat4 real4() {
        Mat4 a;
        for (int k = 1; k <= 4; ++k)
            for (int j = 1; j <= 4; ++j) a(j, k) = uniform(-1.0f, 1.0f);
        return a;
    }
    CMat4 complex4() {
        CMat4 a;
        for (int k = 1; k <= 4; ++k)
            for (int j = 1; j <= 4; ++j) a(j, k) = complex(1.0f);
        return a;
    }
    CVector vector4() {
        CVector x;
        for (cdouble& v : x) v = cdouble(complex(1.0f));
        return x;
    }

private:
    // A fixed seed gives the same raw sequence in each run, so a failing trial can be reproduced
    // by its number.
    std::mt19937 engine_{20240611u};
};

// The arguments go vv, hv, vh, hh, so the two cross terms are easily swapped.
CMat2 amplitude(cfloat vv, cfloat hv, cfloat vh, cfloat hh) {
    return testing::amplitude_matrix(vv, hv, vh, hh);
}

// Sets the diagonal alone and relies on a new `Mat4` being zero elsewhere.
Mat4 identity4() {
    Mat4 a;
    for (int j = 1; j <= 4; ++j) a(j, j) = 1.0f;
    return a;
}

// ---------------------------------------------------------------------------------------------
// stokes_sub

TEST(PolarimetryStokesSub, PhaseMatrixMapsIncidentStokesVectorToScatteredOne) {
    Random random;
    for (int trial = 0; trial < 20; ++trial) {
        const CMat2 s = random.amplitude();
        // `stokes_sub` accepts no bare `CMat2`, so the matrix has to be named as a backscatter
        // amplitude first.
        const Mat4 p = stokes_sub(AmplitudeMatrix(s));
        for (int field = 0; field < 3; ++field) {
            const Field e = random.field();
            // Two routes to the same vector: here the field is scattered and then turned into
            // Stokes form, below the incident field is turned first and the matrix applied after.
            const Stokes expected = stokes_of(scatter(s, e));
            const Stokes got = act(p, stokes_of(e));
            // Elements of S and E are at most sqrt(2) in modulus: the intensities stay below 16.
            for (int n = 0; n < 4; ++n)
                EXPECT_NEAR(got[n], expected[n], 8 * eps) << "trial " << trial << " n " << n;
        }
    }
}

// Elements of 0 and 1 multiply without rounding, so these results are compared exactly. With S_vv
// alone only I_v survives, and the unit amplitude matrix must give the unit Stokes matrix.
TEST(PolarimetryStokesSub, SimpleAmplitudeMatrices) {
    const cfloat one{1.0f, 0.0f};
    const Mat4 zero{};
    Mat4 vv_only;
    vv_only(1, 1) = 1.0f;
    const struct {
        const char* name;
        CMat2 s;
        Mat4 expected;
    } cases[] = {
        {"all zero", amplitude({}, {}, {}, {}), zero},
        {"S_vv = 1 only", amplitude(one, {}, {}, {}), vv_only},
        {"S_vv = S_hh = 1", amplitude(one, {}, {}, one), identity4()},
    };
    for (const auto& c : cases) EXPECT_EQ(stokes_sub(AmplitudeMatrix(c.s)), c.expected) << c.name;
}

// ---------------------------------------------------------------------------------------------
// kappa_mat_sub

// For a field obeying dE/ds = M E the Stokes vector obeys dI/ds = -K I. The derivative of
// the Stokes vector is formed from its definition by the product rule.
TEST(PolarimetryKappaMatSub, ExtinctionMatrixGovernsStokesVectorOfCoherentField) {
    Random random;
    for (int trial = 0; trial < 20; ++trial) {
        // The real parts of both diagonal elements are negative, so the field decays along the
        // path, as in an attenuating medium. The cross terms are kept small beside the range of
        // the diagonal.
        const CMat2 m =
            amplitude({random.uniform(-0.5f, -0.005f), random.uniform(-0.5f, 0.5f)}, random.complex(0.05f),
                      random.complex(0.05f), {random.uniform(-0.5f, -0.005f), random.uniform(-0.5f, 0.5f)});
        const Mat4 k = kappa_mat_sub(ForwardAmplitude(m));
        const Field e = random.field();
        const Field de = scatter(m, e);
        // The derivative of E_v conj(E_h) has two terms, one for the change of each factor.
        const cdouble dcross = de[0] * std::conj(e[1]) + e[0] * std::conj(de[1]);
        // An intensity is E conj(E), so its derivative is 2 Re(conj(E) dE).
        const Stokes di = {2.0 * (std::conj(e[0]) * de[0]).real(), 2.0 * (std::conj(e[1]) * de[1]).real(),
                           2.0 * dcross.real(), 2.0 * dcross.imag()};
        const Stokes ki = act(k, stokes_of(e));
        // K is an extinction, so the sign turns: a positive K makes the intensities fall.
        for (int n = 0; n < 4; ++n) EXPECT_NEAR(-ki[n], di[n], 4 * eps) << "trial " << trial << " n " << n;
    }
}

TEST(PolarimetryKappaMatSub, DiagonalMatrixHasNoCouplingBetweenIntensitiesAndUV) {
    // The imaginary parts 0.4 and -0.2 shift phase only. They must not show in the intensity rows
    // or columns, nor in the two coefficients below.
    const Mat4 k = kappa_mat_sub(ForwardAmplitude(amplitude({-0.12f, 0.4f}, {}, {}, {-0.05f, -0.2f})));
    for (int j = 1; j <= 2; ++j)
        for (int i = 3; i <= 4; ++i) {
            // Both off-diagonal blocks are covered, since each pair is tested in either order.
            EXPECT_EQ(k(j, i), 0.0f) << j << "," << i;
            EXPECT_EQ(k(i, j), 0.0f) << i << "," << j;
        }
    // The intensity decays at twice the rate of the field: -2 * -0.12 = 0.24, and likewise 0.10
    // for h.
    EXPECT_FLOAT_EQ(k(1, 1), 0.24f);  // the extinction coefficients
    EXPECT_FLOAT_EQ(k(2, 2), 0.10f);
}

// ---------------------------------------------------------------------------------------------
// flip_stokes

TEST(PolarimetryFlipStokes, NegatesRowsThreeAndFourAndIsItsOwnInverse) {
    // Random elements tell a change of rows from a change of columns, which a symmetric matrix
    // could hide in part.
    Random random;
    const Mat4 a = random.real4();
    const Mat4 b = flip_stokes(a);
    for (int j = 1; j <= 4; ++j) {
        EXPECT_EQ(b(1, j), a(1, j));
        EXPECT_EQ(b(2, j), a(2, j));
        EXPECT_EQ(b(3, j), -a(3, j));
        EXPECT_EQ(b(4, j), -a(4, j));
    }
    // A change of sign is exact in floating point, so applying it twice gives back the same
    // values.
    EXPECT_EQ(flip_stokes(b), a);
}

// ---------------------------------------------------------------------------------------------
// phase_diff

cfloat polar_deg(float modulus, float degrees) {
    // The angle is converted in double and rounded once at the end, to keep the expected phases
    // good to the tight tolerances below.
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    return {static_cast<float>(modulus * std::cos(radians)), static_cast<float>(modulus * std::sin(radians))};
}

TEST(PolarimetryPhaseDiff, PhasesOfAmplitudeElementsRelativeToVV) {
    // The expected values are differences of the input phases. In the general case vv is at 10, hh
    // at 55, vh at -100 and hv at 170 degrees, which gives 45, -110 and 160.
    const struct {
        const char* name;
        CMat2 s;
        float hh_vv, vh_vv, hv_vv;  // expected, degrees
        // In degrees. The all-zero case allows none: with no signal the phase must be exactly 0
        // and not an undefined number.
        float tolerance;
    } cases[] = {
        {"all zero", amplitude({}, {}, {}, {}), 0.0f, 0.0f, 0.0f, 0.0f},
        {"S_vv = 1, S_hh = i", amplitude({1.0f, 0.0f}, {}, {}, {0.0f, 1.0f}), 90.0f, 0.0f, 0.0f, 1e-5f},
        {"general",
         amplitude(polar_deg(2.0f, 10.0f), polar_deg(0.2f, 170.0f), polar_deg(0.3f, -100.0f),
                   polar_deg(1.5f, 55.0f)),
         45.0f, -110.0f, 160.0f, 1e-4f},
        {"weak cross terms",
         amplitude(polar_deg(0.01f, -120.0f), polar_deg(1e-4f, -150.0f), polar_deg(2e-4f, 0.0f),
                   polar_deg(0.03f, 30.0f)),
         150.0f, 120.0f, -30.0f, 1e-4f},
        {"hh lagging",
         amplitude(polar_deg(1.0f, 0.0f), polar_deg(0.5f, 90.0f), polar_deg(0.5f, -90.0f),
                   polar_deg(1.0f, -179.0f)),
         -179.0f, -90.0f, 90.0f, 1e-4f},
    };
    for (const auto& c : cases) {
        // The phases are read back from the Stokes matrix and not from the amplitudes, so this
        // tests `stokes_sub` and `phase_diff` as a pair, including the order hh, vh, hv of the
        // triple.
        const PhaseTriple phi = phase_diff(stokes_sub(AmplitudeMatrix(c.s)));
        EXPECT_NEAR(phi(1), c.hh_vv, c.tolerance) << c.name;
        EXPECT_NEAR(phi(2), c.vh_vv, c.tolerance) << c.name;
        EXPECT_NEAR(phi(3), c.hv_vv, c.tolerance) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Products: a product applied to a vector equals its factors applied one after the other.

template <class M>
void expect_composition(const M& product, const CVector& x, const CVector& expected, double scale) {
    // The product is formed by the routine under test, while `expected` comes from its factors
    // applied in double.
    const CVector got = act(product, x);
    // The comparison is strict, so a zero scale would fail even on equal values; the scale has to
    // be positive.
    for (int n = 0; n < 4; ++n) EXPECT_LT(std::abs(got[n] - expected[n]), 4 * eps * scale) << "row " << n + 1;
}

TEST(PolarimetryProducts, ProductsActAsTheirFactorsInTurn) {
    Random random;
    for (int trial = 0; trial < 10; ++trial) {
        const Mat4 a = random.real4(), b = random.real4(), c = random.real4();
        const CMat4 ca = random.complex4(), cb = random.complex4(), cc = random.complex4();
        const CVector x = random.vector4();
        // Elements are at most sqrt(2) in modulus: three factors scale a vector by at most 32.
        const double scale = 32.0 * max_abs(x);
        SCOPED_TRACE(trial);
        // The rightmost factor acts first, so `act(b, x)` stands inside. Exchanged factors would
        // show up here, as random matrices do not commute in general.
        expect_composition(a * b, x, act(a, act(b, x)), scale);
        expect_composition(a * b * c, x, act(a, act(b, act(c, x))), scale);
        expect_composition(cmatmult2(ca, cb), x, act(ca, act(cb, x)), scale);
        expect_composition(cmatmult3(ca, cb, cc), x, act(ca, act(cb, act(cc, x))), scale);
        // The real matrix is the right factor here and the middle one in the triple product below.
        expect_composition(crmatmult2(ca, a), x, act(ca, act(a, x)), scale);
        expect_composition(crmatmult3(ca, a, cb), x, act(ca, act(a, act(cb, x))), scale);

        // Re(Q L Qi) acting on a real vector is the real part of Q L Qi acting on it.
        CVector real_x = x;
        // The vector must be real for the next two checks. With a product of i and x = i, the real
        // part of the product gives 0 * i = 0, while the real part of i * i is -1.
        for (cdouble& v : real_x) v = v.real();
        CVector expected = act(ca, act(cb, act(cc, real_x)));
        // The real part is taken once, after all three factors. Taking it between factors would
        // lose the products of two imaginary parts.
        for (cdouble& v : expected) v = v.real();
        expect_composition(matmult3cr(ca, cb, cc), real_x, expected, scale);
        // The same relation for two factors.
        expected = act(ca, act(cb, real_x));
        for (cdouble& v : expected) v = v.real();
        expect_composition(re_cmatmult2(ca, cb), real_x, expected, scale);
    }
}

TEST(PolarimetryProducts, RealTripleProductWithIdentitiesIsRealPartOfMiddleFactor) {
    Random random;
    const CMat4 l = random.complex4();
    CMat4 identity;
    for (int j = 1; j <= 4; ++j) identity(j, j) = 1.0f;
    const Mat4 r = matmult3cr(identity, l, identity);
    // Multiplying by the elements 0 and 1 of the identity brings no rounding, so the equality is
    // exact. Unlike the test with vectors, this looks at each element on its own.
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(r(j, k), l(j, k).real()) << j << "," << k;
}

// ---------------------------------------------------------------------------------------------
// inverse_mat

TEST(PolarimetryInverseMat, InverseTimesMatrixIsIdentity) {
    Random random;
    for (int trial = 0; trial < 10; ++trial) {
        CMat4 a = random.complex4();
        // Moves the real parts of the diagonal from between -1 and 1 to between 2 and 4.
        for (int j = 1; j <= 4; ++j) a(j, j) += 3.0f;  // well conditioned
        CMat4 ai;
        // Fatal on purpose: without an inverse the products below would have no meaning.
        ASSERT_TRUE(inverse_mat(a, ai));
        for (int k = 1; k <= 4; ++k)
            for (int j = 1; j <= 4; ++j) {
                // Summed in double, so that the check adds next to nothing to the rounding error
                // of the inverse itself.
                cdouble sum = 0.0;
                for (int i = 1; i <= 4; ++i) sum += cdouble(ai(j, i)) * cdouble(a(i, k));
                // The residual is taken element by element against the identity, in absolute
                // terms.
                EXPECT_LT(std::abs(sum - (j == k ? 1.0 : 0.0)), 8 * eps) << trial << ": " << j << "," << k;
            }
    }
}

TEST(PolarimetryInverseMat, ExactlySingularMatrixIsReportedAndGivesZeros) {
    Random random;
    CMat4 a = random.complex4();
    // A column of exact zeros stays zero through row operations, so no rounding can make this
    // matrix look regular.
    for (int j = 1; j <= 4; ++j) a(j, 3) = 0.0f;  // a zero column
    const CMat4 zero{};
    for (const CMat4& singular : {zero, a}) {
        // The result starts with random values, so the zeros expected below must have been written
        // by `inverse_mat`.
        CMat4 ai = random.complex4();
        EXPECT_FALSE(inverse_mat(singular, ai));
        EXPECT_EQ(ai, zero);
    }
}

// ---------------------------------------------------------------------------------------------
// principal_sqrt

TEST(PolarimetryCsqrt, BranchesOnAndNearTheRealAxis) {
    // On the negative real axis with a zero imaginary part the root lies on the positive imaginary
    // axis: -4 gives 2i, not -2i.
    const struct {
        cfloat z;
        cfloat expected;
    } exact[] = {
        {{-4.0f, 0.0f}, {0.0f, 2.0f}},
        {{4.0f, 0.0f}, {2.0f, 0.0f}},
        {{0.0f, 0.0f}, {0.0f, 0.0f}},
        {{-0.25f, 0.0f}, {0.0f, 0.5f}},
    };
    for (const auto& c : exact) EXPECT_EQ(principal_sqrt(c.z), c.expected) << c.z;

    // Close to the negative real axis (xr / |xi| < -10000) the small real part is kept:
    // sqrt(-1e6 +/- 1i) = 5e-4 +/- 1000i to first order.
    for (const float xi : {1.0f, -1.0f}) {
        // The modulus of -1e6 + i exceeds 1e6 by about 5e-7, far below the float spacing of 0.0625
        // there. A root formed from modulus plus real part in float would lose its real part to
        // cancellation.
        const cfloat w = principal_sqrt(cfloat{-1e6f, xi});
        const std::complex<double> ref = std::sqrt(std::complex<double>(-1e6, xi));
        // Relative to the tiny real part itself; a tolerance scaled by the modulus of 1000 would
        // accept a real part of 0.
        EXPECT_NEAR(w.real(), ref.real(), 1e-5 * ref.real()) << xi;
        EXPECT_NEAR(w.imag(), ref.imag(), 1e-6 * 1000.0) << xi;
        // From the first-order formula: |xi| / (2 * 1000) = 5e-4, the same for both signs of xi,
        // while the imaginary part takes the sign.
        EXPECT_NEAR(w.real(), 5e-4, 1e-9);
        EXPECT_NEAR(w.imag(), xi * 1000.0f, 1e-3);
    }
}

TEST(PolarimetryCsqrt, PrincipalRootOfOrdinaryValues) {
    // The first four cover the quadrants: 3 + 4i gives 2 + i, -3 + 4i gives 1 + 2i, and their
    // conjugates give the conjugate roots. The real part is never negative.
    const cfloat values[] = {{3.0f, 4.0f},    {-3.0f, 4.0f},     {-3.0f, -4.0f},     {3.0f, -4.0f},
                             {0.0f, 2.0f},    {0.0f, -0.02f},    {-0.0375f, -0.02f}, {0.0121f, 0.0034f},
                             {-2e-4f, 5e-5f}, {1.5e3f, -2.2e3f}, {-0.7f, 0.2f},      {0.3f, 0.3f}};
    for (const cfloat z : values) {
        const std::complex<double> ref = std::sqrt(std::complex<double>(z.real(), z.imag()));
        const cfloat w = principal_sqrt(z);
        // Scaled by the modulus of the root, so both parts may be off by a few float roundings of
        // the larger one.
        const double tolerance = 4 * eps * std::abs(ref);
        EXPECT_NEAR(w.real(), ref.real(), tolerance) << z;
        EXPECT_NEAR(w.imag(), ref.imag(), tolerance) << z;
    }
}

}  // namespace
}  // namespace tarven

namespace tarven {
namespace {

// The kinds of matrices are types of their own: an operation takes the kind it means and no
// other, and the kinds of one storage do not convert into each other.
TEST(MatrixKinds, EachOperationTakesTheKindItMeans) {
    // Taking the address this way requires that `stokes_sub` is a single function; an overload or
    // a template would not compile here.
    static_assert(std::is_invocable_v<decltype(&stokes_sub), const AmplitudeMatrix&>);
    static_assert(!std::is_invocable_v<decltype(&stokes_sub), const ForwardAmplitude&>);
    // A bare `CMat2` is refused as well, so a caller has to state which kind of amplitude it
    // holds.
    static_assert(!std::is_invocable_v<decltype(&stokes_sub), const CMat2&>);
    static_assert(std::is_invocable_v<decltype(&kappa_mat_sub), const ForwardAmplitude&>);
    static_assert(!std::is_invocable_v<decltype(&kappa_mat_sub), const AmplitudeMatrix&>);
    // `is_convertible` looks at implicit conversion, so an explicit construction is not ruled out
    // by these two lines.
    static_assert(!std::is_convertible_v<PhaseMatrix, ExtinctionMatrix>);
    static_assert(!std::is_convertible_v<Mat4, TransmissivityMatrix>);
    // The flip gives back the kind it was handed, so a phase matrix is still one afterwards.
    static_assert(std::is_same_v<decltype(flip_stokes(PhaseMatrix{})), PhaseMatrix>);
    // The assertions have already held when this compiles; at run time there is nothing left to
    // test.
    SUCCEED();
}

}  // namespace
}  // namespace tarven
