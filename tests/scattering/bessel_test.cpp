#include "scattering/bessel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <sstream>
#include <string>

#include "common/stop.hpp"

namespace tarven {
namespace {

struct RealReference {
    double x;
    int request;
    int n;
    double j, y;
};

struct ComplexReference {
    double zr, zi;
    int request;
    int n;
    double jr, ji, yr, yi;
};

#include "scattering/bessel_reference.inc"

constexpr double two_over_pi = 2.0 / 3.141592653589793;

double relative_error(double value, double reference) {
    return std::fabs(value - reference) / std::fabs(reference);
}
double relative_error(cdouble value, cdouble reference) {
    return std::abs(value - reference) / std::abs(reference);
}

// Accuracy of the real tables. With the first request of the series (order 30) and x0 near or
// above 30 the starting order lies only some 25 orders above x0, and the normalisation sum
// keeps a part of the dominant solution of about |J_(N-1)(x)| (1e-9 relative at most). Next to
// a zero of J_n the Wronskian divides by that small J_n, which amplifies rounding in Y_(n+1).
double real_tolerance(const RealReference& r, bool for_y) {
    if (r.request == 30 && r.x > 29.0) return 2e-9;
    if (for_y && r.x == 2.4048 && r.n >= 1) return 2e-10;
    return 1e-12;
}

// Accuracy of the complex tables: off the real axis the generating-function normalisation has
// no such loss; on it the complex generator shares the real generator's even-order sum.
double complex_tolerance(const ComplexReference& r) {
    if (r.zi == 0.0 && r.request == 30 && std::hypot(r.zr, r.zi) > 29.0) return 2e-9;
    return 3e-11;
}

class BesselTest : public ::testing::Test {
protected:
    std::unique_ptr<RealBesselTable> real = std::make_unique<RealBesselTable>();
    std::unique_ptr<RealBesselWork> real_work = std::make_unique<RealBesselWork>();
    std::unique_ptr<ComplexBesselTable> complex = std::make_unique<ComplexBesselTable>();
    std::unique_ptr<ComplexBesselWork> complex_work = std::make_unique<ComplexBesselWork>();
    std::ostringstream text;
    Console console{text};

    int real_table(double x, int request) { return rbesrec(x, request, *real, *real_work, console); }
    int complex_table(cdouble z, int request) {
        return cbesrec(z, request, *complex, *complex_work, console);
    }
};

TEST_F(BesselTest, RealGeneratorMatchesReferenceValues) {
    for (const RealReference& r : real_reference) {
        SCOPED_TRACE("x = " + std::to_string(r.x) + ", request " + std::to_string(r.request) +
                     ", n = " + std::to_string(r.n));
        // The tables hold the requested order and the one above it; a reference order above
        // them is requested itself.
        real_table(r.x, std::max(r.request, r.n - 1));
        ASSERT_LE(r.n, real->last_order);
        EXPECT_LE(relative_error(real->j[r.n], r.j), real_tolerance(r, false));
        EXPECT_LE(relative_error(real->y[r.n], r.y), real_tolerance(r, true));
    }
    EXPECT_EQ(text.str(), "");
}

// Includes arguments below 0.1 in modulus, where the starting-order threshold formed with the
// unscaled modulus would overflow: they must still find their starting order (no message).
TEST_F(BesselTest, ComplexGeneratorMatchesReferenceValues) {
    for (const ComplexReference& r : complex_reference) {
        SCOPED_TRACE("z = (" + std::to_string(r.zr) + ", " + std::to_string(r.zi) + "), request " +
                     std::to_string(r.request) + ", n = " + std::to_string(r.n));
        complex_table({r.zr, r.zi}, std::max(r.request, r.n - 1));
        ASSERT_LE(r.n, complex->last_order);
        EXPECT_LE(relative_error(complex->j[r.n], cdouble{r.jr, r.ji}), complex_tolerance(r));
        EXPECT_LE(relative_error(complex->y[r.n], cdouble{r.yr, r.yi}), complex_tolerance(r));
    }
    EXPECT_EQ(text.str(), "");
}

TEST_F(BesselTest, TablesHoldTheRequestedOrderAndTheOneAbove) {
    for (const int request : {4, 12, 30}) {
        real_table(0.7, request);
        EXPECT_EQ(real->last_order, request + 1);
        complex_table({3.0, 0.4}, request);
        EXPECT_EQ(complex->last_order, request + 1);
    }
}

TEST_F(BesselTest, EvenOrderSumOfTheRealTableIsOne) {
    for (const double x : {0.01, 0.3, 1.0, 4.4, 12.0, 33.0, 60.0}) {
        SCOPED_TRACE(x);
        // Requested beyond the orders at which J_n(x) is negligible, so the table holds them all.
        real_table(x, static_cast<int>(x) + 40);
        double sum = 0.0;
        for (int k = 1; 2 * k <= real->last_order; ++k) sum += real->j[2 * k];
        EXPECT_NEAR(real->j[0] + 2.0 * sum, 1.0, 1e-14);
    }
}

TEST_F(BesselTest, WronskianHoldsOverTheReturnedOrders) {
    for (const double x : {0.05, 0.7, 2.4048, 9.0, 27.0, 58.0}) {
        SCOPED_TRACE(x);
        real_table(x, 30);
        const double w = two_over_pi / x;
        for (int n = 0; n < real->last_order; ++n) {
            const double a = real->j[n + 1] * real->y[n], b = real->j[n] * real->y[n + 1];
            EXPECT_LE(std::fabs(a - b - w), 2e-15 * (std::fabs(a) + std::fabs(b) + w)) << "n = " << n;
        }
    }
    for (const cdouble z :
         {cdouble{0.3, 0.05}, cdouble{5.0, 1.2}, cdouble{66.0, 11.0}, cdouble{20.0, -3.0}}) {
        SCOPED_TRACE(std::to_string(z.real()) + " " + std::to_string(z.imag()));
        complex_table(z, 30);
        const cdouble w = two_over_pi / z;
        for (int n = 0; n < complex->last_order; ++n) {
            const cdouble a = complex->j[n + 1] * complex->y[n], b = complex->j[n] * complex->y[n + 1];
            EXPECT_LE(std::abs(a - b - w), 4e-15 * (std::abs(a) + std::abs(b) + std::abs(w))) << "n = " << n;
        }
    }
}

TEST_F(BesselTest, ComplexGeneratorOnTheRealAxisEqualsTheRealGenerator) {
    for (const double x : {0.02, 0.5, 3.0, 11.5, 24.0, 47.0}) {
        SCOPED_TRACE(x);
        const int start = real_table(x, 30);
        ASSERT_EQ(complex_table({x, 0.0}, 30), start);
        ASSERT_EQ(complex->last_order, real->last_order);
        for (int n = 0; n <= real->last_order; ++n) {
            EXPECT_EQ(complex->j[n].imag(), 0.0);
            EXPECT_EQ(complex->y[n].imag(), 0.0);
            EXPECT_LE(relative_error(complex->y[n].real(), real->y[n]), 1e-13) << "n = " << n;
            if (n == start) {  // the starting order itself: J_N = 0 in both
                EXPECT_EQ(complex->j[n].real(), 0.0);
                EXPECT_EQ(real->j[n], 0.0);
            } else {
                EXPECT_LE(relative_error(complex->j[n].real(), real->j[n]), 1e-13) << "n = " << n;
            }
        }
    }
}

TEST_F(BesselTest, TheLastStartingOrderIsRecordedOnSuccessOnly) {
    const int start = real_table(7.0, 30);
    EXPECT_EQ(real_work->last_start_order, start);
    EXPECT_EQ(real_table(0.5, 500), 500);  // no order up to 500 can pass for this request
    EXPECT_EQ(real_work->last_start_order, start);
    const int complex_start = complex_table({7.0, 1.0}, 30);
    EXPECT_EQ(complex_work->last_start_order, complex_start);
}

// A failed search starts the recurrence at 500. Requests of order 500 and an overflowing trial
// sequence (tiny argument, high request) leave the low orders as accurate as usual; an argument
// of 450 is near the limit of what 500 orders can give.
TEST_F(BesselTest, FailedSearchStartsAtFiveHundred) {
    struct Case {
        double x;
        int request;
        double tolerance;
    };
    for (const Case c : {Case{0.5, 500, 1e-12}, Case{0.01, 200, 1e-12}, Case{450.0, 30, 1e-7}}) {
        SCOPED_TRACE(c.x);
        text.str("");
        EXPECT_EQ(real_table(c.x, c.request), 500);
        EXPECT_EQ(text.str(), " ** No maximum value for N reached **  \n");
        EXPECT_EQ(real->last_order, 499);
        int checked = 0;
        auto check = [&](const RealReference& r) {
            if (r.x != c.x) return;
            ++checked;
            EXPECT_LE(relative_error(real->j[r.n], r.j), c.tolerance) << "n = " << r.n;
            EXPECT_LE(relative_error(real->y[r.n], r.y), c.tolerance) << "n = " << r.n;
        };
        for (const RealReference& r : real_reference) check(r);
        for (const RealReference& r : fallback_real_reference) check(r);
        EXPECT_GT(checked, 0);
    }
    // Far above the argument the functions underflow to zero, which ends the series there.
    real_table(0.01, 200);
    EXPECT_EQ(real->j[499], 0.0);

    for (const cdouble z : {cdouble{0.7, -0.2}, cdouble{470.0, 80.0}}) {
        SCOPED_TRACE(z.real());
        text.str("");
        EXPECT_EQ(complex_table(z, z.real() < 1.0 ? 500 : 30), 500);
        EXPECT_EQ(text.str(), " ** No maximum value for N reached **  \n");
        int checked = 0;
        auto check = [&](const ComplexReference& r) {
            if (r.zr != z.real() || r.zi != z.imag()) return;
            ++checked;
            EXPECT_LE(relative_error(complex->j[r.n], cdouble{r.jr, r.ji}), 1e-11) << "n = " << r.n;
            EXPECT_LE(relative_error(complex->y[r.n], cdouble{r.yr, r.yi}), 1e-11) << "n = " << r.n;
        };
        for (const ComplexReference& r : complex_reference) check(r);
        for (const ComplexReference& r : fallback_complex_reference) check(r);
        EXPECT_GT(checked, 0);
    }
}

// Arguments too large for tables of 500 orders stop the run with one console line.
TEST_F(BesselTest, ArgumentTooLargeForFiveHundredOrdersStopsTheRun) {
    struct Case {
        cdouble z;
        bool real_argument;
        std::string line;
    };
    const Case cases[] = {
        {{460.0, 0.0},
         true,
         " *** real bessel functions of argument 460 need a starting order above 500 ***"},
        {{498.5, 0.0},
         true,
         " *** real bessel functions of argument 498.5 need a starting order above 500 ***"},
        {{1e6, 0.0},
         true,
         " *** real bessel functions of argument 1e+06 need a starting order above 500 ***"},
        {{300.0, 400.0},
         false,
         " *** complex bessel functions of argument 500 need a starting order above 500 ***"},
        {{480.0, 10.0},
         false,
         " *** complex bessel functions of argument 480.10415536631217 need a starting order above 500 ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        text.str("");
        try {
            if (c.real_argument) {
                real_table(c.z.real(), 30);
            } else {
                complex_table(c.z, 30);
            }
            ADD_FAILURE() << "no stop";
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.console_line, c.line);
            EXPECT_EQ(stop.error_code, 0);
            EXPECT_EQ(stop.status, 1);
        }
        EXPECT_EQ(text.str(), " ** No maximum value for N reached **  \n");
    }
}

// ---------------------------------------------------------------------------------------------
// The same generators in long double

using LongReal = long double;
using LongComplex = std::complex<long double>;

double relative_error(LongReal value, double reference) {
    return static_cast<double>(std::fabs(value - reference) / std::fabs(static_cast<LongReal>(reference)));
}
double relative_error(LongComplex value, cdouble reference) {
    const LongComplex r(reference.real(), reference.imag());
    return static_cast<double>(std::abs(value - r) / std::abs(r));
}

// The long double tables are limited by the algorithm more than by the arithmetic: the search asks
// for 10^19 instead of 10^16, which starts the recurrence only a few orders higher. Next to the
// first request (order 30) with x near or above 30 the normalisation still keeps a part of the
// dominant solution, now 1e-11 at most (2e-9 in double); next to the zero of J_0 the Wronskian
// amplifies rounding in Y to 5e-14; elsewhere the real tables agree to 1e-14 (the references,
// rounded to double, add 1e-16), the complex ones to 2.5e-13 at |z| above 30 (3e-11 in double).
double long_real_tolerance(const RealReference& r, bool for_y) {
    if (r.request == 30 && r.x > 29.0) return 2e-11;
    if (for_y && r.x == 2.4048 && r.n >= 1) return 1e-13;
    return 2e-14;
}
double long_complex_tolerance(const ComplexReference& r) {
    if (r.zi == 0.0 && r.request == 30 && std::hypot(r.zr, r.zi) > 29.0) return 2e-11;
    return 5e-13;
}

class LongDoubleBesselTest : public ::testing::Test {
protected:
    std::unique_ptr<BesselTable<LongReal>> real = std::make_unique<BesselTable<LongReal>>();
    std::unique_ptr<BesselWork<LongReal>> real_work = std::make_unique<BesselWork<LongReal>>();
    std::unique_ptr<BesselTable<LongComplex>> complex = std::make_unique<BesselTable<LongComplex>>();
    std::unique_ptr<BesselWork<LongComplex>> complex_work = std::make_unique<BesselWork<LongComplex>>();
    std::ostringstream text;
    Console console{text};
};

TEST_F(LongDoubleBesselTest, RealGeneratorMatchesReferenceValues) {
    for (const RealReference& r : real_reference) {
        SCOPED_TRACE("x = " + std::to_string(r.x) + ", request " + std::to_string(r.request) +
                     ", n = " + std::to_string(r.n));
        rbesrec<LongReal>(r.x, std::max(r.request, r.n - 1), *real, *real_work, console);
        ASSERT_LE(r.n, real->last_order);
        EXPECT_LE(relative_error(real->j[r.n], r.j), long_real_tolerance(r, false));
        EXPECT_LE(relative_error(real->y[r.n], r.y), long_real_tolerance(r, true));
    }
    EXPECT_EQ(text.str(), "");
}

TEST_F(LongDoubleBesselTest, ComplexGeneratorMatchesReferenceValues) {
    for (const ComplexReference& r : complex_reference) {
        SCOPED_TRACE("z = (" + std::to_string(r.zr) + ", " + std::to_string(r.zi) + "), request " +
                     std::to_string(r.request) + ", n = " + std::to_string(r.n));
        cbesrec<LongReal>(LongComplex(r.zr, r.zi), std::max(r.request, r.n - 1), *complex, *complex_work,
                          console);
        ASSERT_LE(r.n, complex->last_order);
        EXPECT_LE(relative_error(complex->j[r.n], cdouble{r.jr, r.ji}), long_complex_tolerance(r));
        EXPECT_LE(relative_error(complex->y[r.n], cdouble{r.yr, r.yi}), long_complex_tolerance(r));
    }
    EXPECT_EQ(text.str(), "");
}

// A request of order 500 falls back to a start at 500 in long double too, with its console line
// and low orders as accurate as usual. The trial sequence of a tiny argument with a high request,
// which overflows in double, stays in the range of long double, whose search then succeeds.
TEST_F(LongDoubleBesselTest, FailedSearchStartsAtFiveHundred) {
    struct Case {
        double x;
        int request;
        bool falls_back;
    };
    for (const Case c : {Case{0.5, 500, true}, Case{0.01, 200, false}}) {
        SCOPED_TRACE(c.x);
        text.str("");
        const int start = rbesrec<LongReal>(c.x, c.request, *real, *real_work, console);
        if (c.falls_back) {
            EXPECT_EQ(start, 500);
            EXPECT_EQ(text.str(), " ** No maximum value for N reached **  \n");
        } else {
            EXPECT_LT(start, 500);
            EXPECT_EQ(text.str(), "");
        }
        int checked = 0;
        const auto check = [&](const RealReference& r) {
            if (r.x != c.x || r.n > real->last_order) return;
            ++checked;
            EXPECT_LE(relative_error(real->j[r.n], r.j), 2e-14) << "n = " << r.n;
            EXPECT_LE(relative_error(real->y[r.n], r.y), 2e-14) << "n = " << r.n;
        };
        for (const RealReference& r : real_reference) check(r);
        for (const RealReference& r : fallback_real_reference) check(r);
        EXPECT_GT(checked, 0);
    }
}

}  // namespace
}  // namespace tarven
