#include "scattering/bessel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

#include "common/numbers.hpp"
#include "common/resize_together.hpp"
#include "common/stop.hpp"

namespace tarven {

namespace {

constexpr double euler_gamma = 0.5772156649015329;
// 10^16 for the 16 significant digits the starting-order test asks for.
constexpr double digits_16 = 1e16;
// Accepted relative error of tables started at 500 after a failed search.
constexpr double top_tolerance = 1e-7;
// The backward sequence is rescaled by an exact power of two before it can overflow; this
// only happens when a failed search starts it far above the argument.
constexpr double rescale_limit = 0x1p600;
constexpr double rescale_factor = 0x1p-600;
constexpr int top = bessel_max_start_order;

std::string shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

constexpr const char* no_start_order_line = " ** No maximum value for N reached **  ";

[[noreturn]] void stop_argument_too_large(const char* kind, double modulus) {
    stop_with_console_line(" *** " + std::string(kind) + " bessel functions of argument " + shortest(modulus) +
                           " need a starting order above 500 ***");
}

bool finite(cdouble z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// After a start at 500: Miller's normalisation is in error by about |J_499| relative to the
// largest |J_n| (the part of the dominant solution the start leaves in the highest orders).
// The tables are accepted when that is at most 1e-7, about one unit in the last place of the
// single-precision sums; otherwise the argument is too large for 500 orders.
template <class T>
bool accurate_from_top(const std::vector<T>& j) {
    double peak = 0.0;
    for (const T& v : j) peak = std::max(peak, std::abs(v));
    return std::abs(j[bessel_table_orders - 1]) <= top_tolerance * peak;
}

// sqrt(2 digits a b) for moduli a, b >= 0, factored so that it overflows only when the result does.
double safe_threshold(double digits, double a, double b) {
    return std::sqrt(2.0 * digits) * std::sqrt(a) * std::sqrt(b);
}

}  // namespace

namespace series {

double cabsa(cdouble a) { return std::sqrt(a.real() * a.real() + a.imag() * a.imag()); }

cdouble cexpa(cdouble a) {
    const double e = std::exp(a.real());
    return {e * std::cos(a.imag()), e * std::sin(a.imag())};
}

cdouble clna(cdouble a) {
    const double theta = std::atan2(a.imag(), a.real());
    if (theta <= -pi_double || theta > pi_double) {
        stop_with_console_line("** Error in clna routine ** theta = " + shortest(theta));
    }
    return {std::log(std::sqrt(a.real() * a.real() + a.imag() * a.imag())), theta};
}

cdouble csqrta(cdouble a) {
    const double xr = a.real(), xi = a.imag();
    if (xi == 0.0) return xr < 0.0 ? cdouble{0.0, std::sqrt(-xr)} : cdouble{std::sqrt(xr), 0.0};

    const double xr2 = xr * xr, xi2 = xi * xi;
    if (xr / std::fabs(xi) < -10000.0) {
        // Close to the negative real axis: |z| and the half-angle cosine and sine to first
        // order in xi / xr, which avoids the cancellation in r + xr.
        const double r = -xr * (1.0 + xi2 / (2.0 * xr2));
        const double rho = std::sqrt(r);
        const double d = 8.0 * xr2 + xi2;
        const double s = std::copysign(8.0 * xr2 / d, xi);
        const double c = std::fabs((xi2 - 4.0 * xr2) * xi / (xr * d));
        return {rho * c, rho * s};
    }
    const double r = std::sqrt(xr2 + xi2);
    const double im = std::sqrt((r - xr) / 2.0);
    return {std::sqrt((r + xr) / 2.0), xi < 0.0 ? -im : im};
}

}  // namespace series

using series::cabsa;
using series::cdiv;
using series::cexpa;
using series::clna;
using series::cmult;
using series::csqrta;

int bessel_test_order(double modulus, int requested_order) {
    if (!(modulus < top)) return top;  // no room for a search (the generators stop)
    return std::max(static_cast<int>(modulus) + 1, requested_order - 1);
}

namespace {

// The pieces of the generator that depend on the number type: real arithmetic for a real
// argument, the double-precision complex helpers for a complex one. Each overload pair does
// the same operation; the shared algorithm below is written in these alone.

const char* kind_name(double) { return "real"; }
const char* kind_name(cdouble) { return "complex"; }

// |x|, as the starting order and the test of the trial sequence use it (the complex modulus
// unscaled).
double modulus(double x) { return std::fabs(x); }
double modulus(cdouble z) { return cabsa(z); }

// The modulus formed without overflow, for a test whose unscaled threshold overflowed.
double scaled_modulus(double x) { return std::fabs(x); }
double scaled_modulus(cdouble z) { return std::abs(z); }

double times(double a, double b) { return a * b; }
cdouble times(cdouble a, cdouble b) { return cmult(a, b); }

double over(double a, double b) { return a / b; }
cdouble over(cdouble a, cdouble b) { return cdiv(a, b); }

double scale(double s, double x) { return s * x; }
cdouble scale(double s, cdouble z) { return {s * z.real(), s * z.imag()}; }

// a / b given b and 1 / b: a real division is cheap and rounds once (the real tables keep the
// last bit of a division by a near-zero J, as in the Wronskian); a complex one is formed as a
// product with the reciprocal.
double reciprocal(double x) { return 1.0 / x; }
cdouble reciprocal(cdouble z) { return cdiv(cdouble{1.0, 0.0}, z); }
double divided(double a, double b, double) { return a / b; }
cdouble divided(cdouble a, cdouble, cdouble inverse_b) { return cmult(a, inverse_b); }

// 2n / x, the coefficient of the three-term recurrence (for a complex argument 2n times the
// reciprocal, the same numbers as the product with 2n + 0i).
double two_n_over(int n, double x, double) { return 2.0 * n / x; }
cdouble two_n_over(int n, cdouble, cdouble inverse) { return scale(2.0 * n, inverse); }

// sqrt(2 10^16 P_l P_(l+1)), the growth the trial sequence must exceed; the complex root is
// the principal one and the test compares moduli.
double start_threshold(double p_l, double p_l1) { return std::sqrt(2.0 * digits_16 * p_l * p_l1); }
double start_threshold(cdouble p_l, cdouble p_l1) {
    return cabsa(csqrta(cmult(cmult(cdouble{2.0 * digits_16, 0.0}, p_l), p_l1)));
}

// Whether 1 / P_N is a usable start value of the backward sequence (finite and non-zero).
bool usable_start(double v) { return std::isfinite(v) && v != 0.0; }
bool usable_start(cdouble z) { return finite(z) && !(z.real() == 0.0 && z.imag() == 0.0); }

// The largest component, compared with the rescaling limit.
double largest_part(double v) { return std::fabs(v); }
double largest_part(cdouble z) { return std::max(std::fabs(z.real()), std::fabs(z.imag())); }

// x / 2 and ln x, for a complex argument on the principal branch.
double halve(double x) { return x / 2.0; }
cdouble halve(cdouble z) { return {z.real() / 2.0, z.imag() / 2.0}; }
double logarithm(double x) { return std::log(x); }
cdouble logarithm(cdouble z) { return clna(z); }

// x + g for a real g (added to the real part only).
double plus_real(double x, double g) { return x + g; }
cdouble plus_real(cdouble z, double g) { return {z.real() + g, z.imag()}; }

// sign yhat / j, term by term of the Neumann series.
double signed_over(double sign, double term, int j) { return sign * term / j; }
cdouble signed_over(double sign, cdouble term, int j) { return {sign * term.real() / j, sign * term.imag() / j}; }

// 2 / (pi x), the Wronskian J_(n+1) Y_n - J_n Y_(n+1); for a complex argument (2 / pi) / z.
double wronskian_term(double x) { return 2.0 / (pi_double * x); }
cdouble wronskian_term(cdouble z) { return cdiv(cdouble{2.0 / pi_double, 0.0}, z); }

template <class T>
using Sequence = std::vector<T>;

// mu = yhat_0 + 2 (yhat_2 + yhat_4 + ...), from J_0 + 2 (J_2 + J_4 + ...) = 1.
template <class T>
T even_order_normalisation(const Sequence<T>& yhat, int start) {
    T sum{0.0};
    for (int k = 1; k <= start / 2; ++k) sum += yhat[k * 2];
    return yhat[0] + scale(2.0, sum);
}

double normalisation(double, const Sequence<double>& yhat, int start) { return even_order_normalisation(yhat, start); }

// Off the real axis by the generating function e^(+-iz) = J_0 + 2 sum (+-i)^k J_k, whose terms
// do not cancel however large |Im z| is; on it by the even-order sum. The powers of -+i are
// applied as exact rotations (the products with their zero parts are exact).
cdouble normalisation(cdouble z, const Sequence<cdouble>& yhat, int start) {
    if (z.imag() == 0.0) return even_order_normalisation(yhat, start);
    const bool upper = z.imag() > 0.0;
    // (-i)^k t above the real axis, (+i)^k t below it: the four rotations of t.
    const auto rotated = [](cdouble t, int quarter) {
        switch (quarter) {
            case 0: return t;
            case 1: return cdouble{t.imag(), -t.real()};
            case 2: return cdouble{-t.real(), -t.imag()};
            default: return cdouble{-t.imag(), t.real()};
        }
    };
    const int q1 = upper ? 1 : 3, q3 = upper ? 3 : 1;
    cdouble sum{0.0, 0.0};
    int k = 1;
    // Four orders per step, added in increasing order.
    for (; k + 3 <= start; k += 4) {
        sum += rotated(yhat[k], q1);
        sum += rotated(yhat[k + 1], 2);
        sum += rotated(yhat[k + 2], q3);
        sum += yhat[k + 3];
    }
    for (; k <= start; ++k) sum += rotated(yhat[k], upper ? k % 4 : (4 - k % 4) % 4);
    const cdouble bracket = yhat[0] + cdouble{2.0 * sum.real(), 2.0 * sum.imag()};
    const cdouble exponent = upper ? cdouble{-z.imag(), z.real()} : cdouble{z.imag(), -z.real()};
    return cmult(cexpa(exponent), bracket);
}

// Y_0 = [(2/pi)(ln(x/2) + gamma) yhat_0 - (4/pi) sum_(j=1..N/2) (-1)^j yhat_2j / j] / mu,
// the sum accumulated from the highest j down.
template <class T>
T neumann_y0(T x, const Sequence<T>& yhat, T mu, int start_order) {
    const int m = start_order / 2;
    T sum{0.0};
    for (int j = m; j >= 1; --j) {
        const double sign = (j % 2 == 0) ? 1.0 : -1.0;
        sum += signed_over(sign, yhat[j * 2], j);
    }
    const T log_term = scale(2.0 / pi_double, plus_real(logarithm(halve(x)), euler_gamma));
    const T bracket = times(log_term, yhat[0]) - scale(4.0 / pi_double, sum);
    return over(bracket, mu);
}

// Records the outcome of a starting-order search (0: none passed). Without a starting order
// the recurrence starts at `top`, the highest order the work sequences hold, and the caller
// checks the result.
template <class T>
int settle_start_order(int start, BesselWork<T>& work, Console& console) {
    work.last_search_found = start != 0;
    if (work.last_search_found) {
        work.last_start_order = start;
        return start;
    }
    console.series_line(Series::bessel_start_order, no_start_order_line);
    return top;
}

// Grows the work sequences to hold orders 0..n at the least (at most 500) and returns how many
// orders they hold. The three always hold the same number of orders: when memory runs out for
// one, all are emptied before the failure goes on, so a later call never writes past a shorter one.
template <class T>
int hold_orders(BesselWork<T>& work, int n) {
    if (static_cast<int>(work.p.size()) <= n) {
        const auto size = static_cast<std::size_t>(std::min(std::max(2 * (n + 1), 64), top + 1));
        resize_together(size, work.p, work.yhat, work.ratio);
    }
    return static_cast<int>(work.p.size());
}

// Grows a table to hold orders 0..n.
template <class T>
void hold_orders(BesselTable<T>& table, int n) {
    const auto size = static_cast<std::size_t>(n + 1);
    if (table.j.size() < size) table.j.resize(size);
    if (table.y.size() < size) table.y.resize(size);
}

// J_n(x), Y_n(x) for n = 0..min(N, 499) by Miller's backward recurrence; returns N.
template <class T>
int bessel_tables(T x, int requested_order, BesselTable<T>& table, BesselWork<T>& work, Console& console,
                  BesselParts parts) {
    auto& p = work.p;
    auto& yhat = work.yhat;
    auto& ratio = work.ratio;
    const double ax = modulus(x);
    if (!(ax < top - 1)) {
        console.series_line(Series::bessel_start_order, no_start_order_line);
        stop_argument_too_large(kind_name(x), ax);  // no room for the trial sequence
    }

    // Trial forward recurrence from P_m = 0, P_(m+1) = 1: the first order at which it has grown
    // enough relative to orders l, l+1 starts the backward recurrence.
    const int m = static_cast<int>(ax);
    const int l = bessel_test_order(ax, requested_order);
    const T inverse = reciprocal(x);
    // The last two values of each recurrence are carried in locals (previous/current,
    // above/here) so that no step waits on a reload of the one stored before it.
    T previous{0.0}, current{1.0};  // P_(n-1), P_n
    int held = hold_orders(work, m + 2);
    p[m] = previous;
    p[m + 1] = current;
    int start = 0;
    double threshold = 0.0;
    // For a tiny argument the threshold overflows although the sequence is finite (the product
    // and, for a complex argument, the unscaled modulus and square root square their
    // arguments). The test is then made with the same threshold factored and the scaled
    // modulus on both sides.
    bool scaled = false;
    for (int n = m + 1; n <= top - 1; ++n) {
        if (n + 1 >= held) held = hold_orders(work, n + 1);
        ratio[n] = two_n_over(n, x, inverse);
        const T next = times(ratio[n], current) - previous;
        p[n + 1] = next;
        previous = current;
        current = next;
        if (n < l + 1) continue;
        if (n == l + 1) {
            threshold = start_threshold(p[l], p[l + 1]);
            if (!std::isfinite(threshold)) {
                scaled = true;
                threshold = safe_threshold(digits_16, scaled_modulus(p[l]), scaled_modulus(p[l + 1]));
            }
        }
        if ((scaled ? scaled_modulus(next) : modulus(next)) > threshold) {
            start = n + 1;
            break;
        }
    }

    start = settle_start_order(start, work, console);
    // yhat at order start - 1. An overflowed trial sequence gives no usable scale: any non-zero
    // start value will do, the rescaling below keeps the sequence in range.
    T last = over(T{1.0}, p[start]);
    if (!usable_start(last)) last = T{1.0};

    // Backward recurrence.
    T above{0.0}, here = last;  // yhat_(n+1), yhat_n
    yhat[start] = above;
    yhat[start - 1] = here;
    for (int n = start - 1; n >= 1; --n) {
        T below = times(n > m ? ratio[n] : two_n_over(n, x, inverse), here) - above;
        yhat[n - 1] = below;
        if (largest_part(below) > rescale_limit) {
            for (int k = n - 1; k <= start; ++k) yhat[k] *= rescale_factor;
            here = yhat[n];
            below = yhat[n - 1];
        }
        above = here;
        here = below;
    }

    const T mu = normalisation(x, yhat, start);
    // The orders a caller can use: up to the requested order and the one above it (for the
    // derivative), all of them when the search failed and the table is checked from its top.
    const int usable_top = work.last_search_found ? requested_order + 1 : bessel_table_orders - 1;
    const int last_order = std::min({start, usable_top, bessel_table_orders - 1});
    const T inverse_mu = reciprocal(mu);
    hold_orders(table, work.last_search_found ? last_order : bessel_table_orders - 1);
    for (int n = 0; n <= last_order; ++n) table.j[n] = divided(yhat[n], mu, inverse_mu);
    if (!work.last_search_found && !accurate_from_top(table.j)) stop_argument_too_large(kind_name(x), ax);
    table.last_order = last_order;
    table.has_y = parts == BesselParts::j_and_y;
    if (!table.has_y) return start;

    // Y_0 by the Neumann series, higher orders by the Wronskian (complex argument) or, for a
    // real argument, Y_1 by the Wronskian and the rest by the upward recurrence, which is
    // stable for real Y and needs no division. Off the real axis the recurrence is not stable.
    table.y[0] = neumann_y0(x, yhat, mu, start);
    const T wronskian = wronskian_term(x);
    const int wronskian_top = std::is_same_v<T, double> ? std::min(last_order, 1) : last_order;
    for (int n = 0; n < wronskian_top; ++n) {
        table.y[n + 1] = over(times(table.j[n + 1], table.y[n]) - wronskian, table.j[n]);
    }
    for (int n = wronskian_top; n < last_order; ++n) {
        table.y[n + 1] = times(two_n_over(n, x, inverse), table.y[n]) - table.y[n - 1];
    }
    return start;
}

}  // namespace

double yzeror(double x, const std::vector<double>& yhat, double mu, int start_order) {
    return neumann_y0(x, yhat, mu, start_order);
}

cdouble yzeroc(cdouble z, const std::vector<cdouble>& yhat, cdouble mu, int start_order) {
    return neumann_y0(z, yhat, mu, start_order);
}

int rbesrec(double x, int requested_order, RealBesselTable& table, RealBesselWork& work, Console& console) {
    return bessel_tables(x, requested_order, table, work, console, BesselParts::j_and_y);
}

int cbesrec(cdouble z, int requested_order, ComplexBesselTable& table, ComplexBesselWork& work, Console& console,
            BesselParts parts) {
    return bessel_tables(z, requested_order, table, work, console, parts);
}

}  // namespace tarven
