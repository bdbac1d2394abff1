#include "scattering/bessel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "common/numbers.hpp"
#include "common/resize_together.hpp"
#include "common/stop.hpp"

namespace tarven {

namespace {

// Euler's constant in the precision of R; the long double literal rounds to the double value the
// generators were first written with.
template <class R>
constexpr R euler_gamma = static_cast<R>(0.577215664901532860606512090082402431L);
static_assert(euler_gamma<double> == 0.5772156649015329);

// 10^(d + 1) for the d = digits10 decimal digits of R that the starting-order test asks for:
// 10^16 in double precision, 10^19 in long double.
template <class R>
constexpr R test_digits() {
    R v = 1;
    for (int k = 0; k <= std::numeric_limits<R>::digits10; ++k) v *= 10;
    return v;
}
static_assert(test_digits<double>() == 1e16);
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
    stop_with_console_line(" *** " + std::string(kind) + " bessel functions of argument " +
                           shortest(modulus) + " need a starting order above 500 ***");
}

template <class R>
bool finite(std::complex<R> z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// After a start at 500: the normalisation of the backward recurrence by the sum rule is in
// error by about |J_499| relative to the largest |J_n| (the part of the dominant solution the
// start leaves in the highest orders).
// The tables are accepted when that is at most 1e-7, about one unit in the last place of the
// single-precision sums; otherwise the argument is too large for 500 orders.
template <class T>
bool accurate_from_top(const std::vector<T>& j) {
    real_type<T> peak = 0.0;
    for (const T& v : j) peak = std::max(peak, std::abs(v));
    return std::abs(j[bessel_table_orders - 1]) <= top_tolerance * peak;
}

// sqrt(2 digits a b) for moduli a, b >= 0, factored so that it overflows only when the result does.
template <class R>
R safe_threshold(R digits, R a, R b) {
    return std::sqrt(R(2) * digits) * std::sqrt(a) * std::sqrt(b);
}

}  // namespace

namespace series {

template <class R>
std::complex<R> clna(std::complex<R> a) {
    const R theta = std::atan2(a.imag(), a.real());
    if (theta <= -pi_in<R> || theta > pi_in<R>) {
        stop_with_console_line("** Error in clna routine ** theta = " + shortest(static_cast<double>(theta)));
    }
    return {std::log(std::sqrt(a.real() * a.real() + a.imag() * a.imag())), theta};
}

template cdouble clna<double>(cdouble);
template std::complex<long double> clna<long double>(std::complex<long double>);

}  // namespace series

using series::cabsa;
using series::cdiv;
using series::cexpa;
using series::clna;
using series::cmult;

int bessel_test_order(double modulus, int requested_order) {
    if (!(modulus < top)) return top;  // no room for a search (the generators stop)
    return std::max(static_cast<int>(modulus) + 1, requested_order - 1);
}

namespace {

// The pieces of the generator that depend on the number type T: real arithmetic for a real
// argument, the complex helpers for a complex one, in the precision R of T. Each does the same
// operation for both; the shared algorithm below is written in these alone.

template <class T>
inline constexpr bool is_complex = !std::is_same_v<T, real_type<T>>;

template <class T>
const char* kind_name(T) {
    return is_complex<T> ? "complex" : "real";
}

// |x|, as the starting order and the test of the trial sequence use it (the complex modulus
// unscaled).
template <class T>
real_type<T> modulus(T x) {
    if constexpr (is_complex<T>) {
        return cabsa(x);
    } else {
        return std::fabs(x);
    }
}

// The modulus formed without overflow, for a test whose unscaled threshold overflowed.
template <class T>
real_type<T> scaled_modulus(T x) {
    return std::abs(x);
}

template <class T>
T times(T a, T b) {
    if constexpr (is_complex<T>) {
        return cmult(a, b);
    } else {
        return a * b;
    }
}

template <class T>
T over(T a, T b) {
    if constexpr (is_complex<T>) {
        return cdiv(a, b);
    } else {
        return a / b;
    }
}

template <class T>
T scale(real_type<T> s, T x) {
    if constexpr (is_complex<T>) {
        return {s * x.real(), s * x.imag()};
    } else {
        return s * x;
    }
}

// a / b given b and 1 / b: a real division is cheap and rounds once (the real tables keep the
// last bit of a division by a near-zero J, as in the Wronskian); a complex one is formed as a
// product with the reciprocal.
template <class T>
T reciprocal(T x) {
    using R = real_type<T>;
    if constexpr (is_complex<T>) {
        return cdiv(T{R(1), R(0)}, x);
    } else {
        return R(1) / x;
    }
}
template <class T>
T divided(T a, T b, T inverse_b) {
    if constexpr (is_complex<T>) {
        return cmult(a, inverse_b);
    } else {
        return a / b;
    }
}

// 2n / x, the coefficient of the three-term recurrence (for a complex argument 2n times the
// reciprocal, the same numbers as the product with 2n + 0i).
template <class T>
T two_n_over(int n, T x, T inverse) {
    using R = real_type<T>;
    if constexpr (is_complex<T>) {
        return scale(R(2) * n, inverse);
    } else {
        return R(2) * n / x;
    }
}

// sqrt(2 10^d P_l P_(l+1)), the growth the trial sequence must exceed; the complex root is
// the principal one and the test compares moduli.
template <class T>
real_type<T> start_threshold(T p_l, T p_l1) {
    using R = real_type<T>;
    if constexpr (is_complex<T>) {
        return cabsa(principal_sqrt(cmult(cmult(T{R(2) * test_digits<R>(), R(0)}, p_l), p_l1)));
    } else {
        return std::sqrt(R(2) * test_digits<R>() * p_l * p_l1);
    }
}

// Whether 1 / P_N is a usable start value of the backward sequence (finite and non-zero).
template <class T>
bool usable_start(T v) {
    if constexpr (is_complex<T>) {
        return finite(v) && !(v.real() == 0 && v.imag() == 0);
    } else {
        return std::isfinite(v) && v != 0;
    }
}

// The largest component, compared with the rescaling limit.
template <class T>
real_type<T> largest_part(T v) {
    if constexpr (is_complex<T>) {
        return std::max(std::fabs(v.real()), std::fabs(v.imag()));
    } else {
        return std::fabs(v);
    }
}

// x / 2 and ln x, for a complex argument on the principal branch.
template <class T>
T halve(T x) {
    using R = real_type<T>;
    if constexpr (is_complex<T>) {
        return {x.real() / R(2), x.imag() / R(2)};
    } else {
        return x / R(2);
    }
}
template <class T>
T logarithm(T x) {
    if constexpr (is_complex<T>) {
        return clna(x);
    } else {
        return std::log(x);
    }
}

// x + g for a real g (added to the real part only).
template <class T>
T plus_real(T x, real_type<T> g) {
    if constexpr (is_complex<T>) {
        return {x.real() + g, x.imag()};
    } else {
        return x + g;
    }
}

// sign yhat / j, term by term of the Neumann series.
template <class T>
T signed_over(real_type<T> sign, T term, int j) {
    if constexpr (is_complex<T>) {
        return {sign * term.real() / j, sign * term.imag() / j};
    } else {
        return sign * term / j;
    }
}

// 2 / (pi x), the Wronskian J_(n+1) Y_n - J_n Y_(n+1); for a complex argument (2 / pi) / z.
template <class T>
T wronskian_term(T x) {
    using R = real_type<T>;
    if constexpr (is_complex<T>) {
        return cdiv(T{R(2) / pi_in<R>, R(0)}, x);
    } else {
        return R(2) / (pi_in<R> * x);
    }
}

template <class T>
using Sequence = std::vector<T>;

// mu = yhat_0 + 2 (yhat_2 + yhat_4 + ...), from J_0 + 2 (J_2 + J_4 + ...) = 1.
template <class T>
T even_order_normalisation(const Sequence<T>& yhat, int start) {
    T sum{0.0};
    for (int k = 1; k <= start / 2; ++k) sum += yhat[k * 2];
    return yhat[0] + scale(real_type<T>(2), sum);
}

template <class R>
R normalisation(R, const Sequence<R>& yhat, int start) {
    return even_order_normalisation(yhat, start);
}

// Off the real axis by the generating function e^(+-iz) = J_0 + 2 sum (+-i)^k J_k, whose terms
// do not cancel however large |Im z| is; on it by the even-order sum. The powers of -+i are
// applied as exact rotations (the products with their zero parts are exact).
template <class R>
std::complex<R> normalisation(std::complex<R> z, const Sequence<std::complex<R>>& yhat, int start) {
    using C = std::complex<R>;
    if (z.imag() == R(0)) return even_order_normalisation(yhat, start);
    const bool upper = z.imag() > R(0);
    // (-i)^k t above the real axis, (+i)^k t below it: the four rotations of t.
    const auto rotated = [](C t, int quarter) {
        switch (quarter) {
            case 0: return t;
            case 1: return C{t.imag(), -t.real()};
            case 2: return C{-t.real(), -t.imag()};
            default: return C{-t.imag(), t.real()};
        }
    };
    const int q1 = upper ? 1 : 3, q3 = upper ? 3 : 1;
    C sum{R(0), R(0)};
    int k = 1;
    // Four orders per step, added in increasing order.
    for (; k + 3 <= start; k += 4) {
        sum += rotated(yhat[k], q1);
        sum += rotated(yhat[k + 1], 2);
        sum += rotated(yhat[k + 2], q3);
        sum += yhat[k + 3];
    }
    for (; k <= start; ++k) sum += rotated(yhat[k], upper ? k % 4 : (4 - k % 4) % 4);
    const C bracket = yhat[0] + C{R(2) * sum.real(), R(2) * sum.imag()};
    const C exponent = upper ? C{-z.imag(), z.real()} : C{z.imag(), -z.real()};
    return cmult(cexpa(exponent), bracket);
}

// Y_0 = [(2/pi)(ln(x/2) + gamma) yhat_0 - (4/pi) sum_(j=1..N/2) (-1)^j yhat_2j / j] / mu,
// the sum accumulated from the highest j down.
template <class T>
T neumann_y0(T x, const Sequence<T>& yhat, T mu, int start_order) {
    using R = real_type<T>;
    const int m = start_order / 2;
    T sum{0.0};
    for (int j = m; j >= 1; --j) {
        const R sign = (j % 2 == 0) ? R(1) : R(-1);
        sum += signed_over(sign, yhat[j * 2], j);
    }
    const T log_term = scale(R(2) / pi_in<R>, plus_real(logarithm(halve(x)), euler_gamma<R>));
    const T bracket = times(log_term, yhat[0]) - scale(R(4) / pi_in<R>, sum);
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

// J_n(x), Y_n(x) for n = 0..min(N, 499) by the backward recurrence; returns N.
template <class T>
int bessel_tables(T x, int requested_order, BesselTable<T>& table, BesselWork<T>& work, Console& console,
                  BesselParts parts) {
    auto& p = work.p;
    auto& yhat = work.yhat;
    auto& ratio = work.ratio;
    using R = real_type<T>;
    const R ax = modulus(x);
    if (!(ax < top - 1)) {
        console.series_line(Series::bessel_start_order, no_start_order_line);
        stop_argument_too_large(kind_name(x), static_cast<double>(ax));  // no room for the trial sequence
    }

    // Trial forward recurrence from P_m = 0, P_(m+1) = 1: the first order at which it has grown
    // enough relative to orders l, l+1 starts the backward recurrence.
    const int m = static_cast<int>(ax);
    const int l = bessel_test_order(static_cast<double>(ax), requested_order);
    const T inverse = reciprocal(x);
    // The last two values of each recurrence are carried in locals (previous/current,
    // above/here) so that no step waits on a reload of the one stored before it.
    T previous{0.0}, current{1.0};  // P_(n-1), P_n
    int held = hold_orders(work, m + 2);
    p[m] = previous;
    p[m + 1] = current;
    int start = 0;
    R threshold = 0;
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
                threshold = safe_threshold(test_digits<R>(), scaled_modulus(p[l]), scaled_modulus(p[l + 1]));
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
    if (!work.last_search_found && !accurate_from_top(table.j)) {
        stop_argument_too_large(kind_name(x), static_cast<double>(ax));
    }
    table.last_order = last_order;
    table.has_y = parts == BesselParts::j_and_y;
    if (!table.has_y) return start;

    // Y_0 by the Neumann series, higher orders by the Wronskian (complex argument) or, for a
    // real argument, Y_1 by the Wronskian and the rest by the upward recurrence, which is
    // stable for real Y and needs no division. Off the real axis the recurrence is not stable.
    table.y[0] = neumann_y0(x, yhat, mu, start);
    const T wronskian = wronskian_term(x);
    const int wronskian_top = !is_complex<T> ? std::min(last_order, 1) : last_order;
    for (int n = 0; n < wronskian_top; ++n) {
        table.y[n + 1] = over(times(table.j[n + 1], table.y[n]) - wronskian, table.j[n]);
    }
    for (int n = wronskian_top; n < last_order; ++n) {
        table.y[n + 1] = times(two_n_over(n, x, inverse), table.y[n]) - table.y[n - 1];
    }
    return start;
}

}  // namespace

template <class R>
R yzeror(std::type_identity_t<R> x, const std::vector<R>& yhat, std::type_identity_t<R> mu, int start_order) {
    return neumann_y0(x, yhat, mu, start_order);
}

template <class R>
std::complex<R> yzeroc(std::type_identity_t<std::complex<R>> z, const std::vector<std::complex<R>>& yhat,
                       std::type_identity_t<std::complex<R>> mu, int start_order) {
    return neumann_y0(z, yhat, mu, start_order);
}

template <class R>
int rbesrec(std::type_identity_t<R> x, int requested_order, BesselTable<R>& table, BesselWork<R>& work,
            Console& console) {
    return bessel_tables(x, requested_order, table, work, console, BesselParts::j_and_y);
}

template <class R>
int cbesrec(std::type_identity_t<std::complex<R>> z, int requested_order, BesselTable<std::complex<R>>& table,
            BesselWork<std::complex<R>>& work, Console& console, BesselParts parts) {
    return bessel_tables(z, requested_order, table, work, console, parts);
}

template int rbesrec<double>(double, int, BesselTable<double>&, BesselWork<double>&, Console&);
template int rbesrec<long double>(long double, int, BesselTable<long double>&, BesselWork<long double>&,
                                  Console&);
template double yzeror<double>(double, const std::vector<double>&, double, int);
template long double yzeror<long double>(long double, const std::vector<long double>&, long double, int);
template int cbesrec<double>(cdouble, int, BesselTable<cdouble>&, BesselWork<cdouble>&, Console&,
                             BesselParts);
template int cbesrec<long double>(std::complex<long double>, int, BesselTable<std::complex<long double>>&,
                                  BesselWork<std::complex<long double>>&, Console&, BesselParts);
template cdouble yzeroc<double>(cdouble, const std::vector<cdouble>&, cdouble, int);
template std::complex<long double> yzeroc<long double>(std::complex<long double>,
                                                       const std::vector<std::complex<long double>>&,
                                                       std::complex<long double>, int);

}  // namespace tarven
