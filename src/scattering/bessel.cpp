#include "scattering/bessel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "common/stop.hpp"

namespace tarven {

namespace {

constexpr double dpi = 3.141592653589793;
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
bool accurate_from_top(const std::array<T, bessel_table_orders>& j) {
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
    if (theta <= -dpi || theta > dpi) stop_with_console_line("** Error in clna routine ** theta = " + shortest(theta));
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

double yzeror(double x, const std::array<double, bessel_max_start_order + 1>& yhat, double mu, int start_order) {
    const int m = start_order / 2;
    double sum = 0.0;
    for (int j = m; j >= 1; --j) {
        const double sign = (j % 2 == 0) ? 1.0 : -1.0;
        sum += sign * yhat[j * 2] / j;
    }
    return ((2.0 / dpi) * (std::log(x / 2.0) + euler_gamma) * yhat[0] - (4.0 / dpi) * sum) / mu;
}

namespace {

// Records the outcome of a starting-order search (0: none passed). Without a starting order
// the recurrence starts at `top`, the highest order the work sequences hold, and the caller
// checks the result.
template <class Work>
int settle_start_order(int start, int top, Work& work, Console& console) {
    work.last_search_found = start != 0;
    if (work.last_search_found) {
        work.last_start_order = start;
        return start;
    }
    console.line(no_start_order_line);
    return top;
}

}  // namespace

int rbesrec(double x, int requested_order, RealBesselTable& table, RealBesselWork& work, Console& console) {
    auto& p = work.p;
    auto& yhat = work.yhat;
    const double ax = std::fabs(x);
    if (!(ax < top - 1)) {
        console.line(no_start_order_line);
        stop_argument_too_large("real", ax);  // no room for the trial sequence
    }

    // Trial forward recurrence from P_m = 0, P_(m+1) = 1: the first order at which it has grown
    // enough relative to orders l, l+1 starts the backward recurrence.
    const int m = static_cast<int>(ax);
    const int l = bessel_test_order(ax, requested_order);
    p[m] = 0.0;
    p[m + 1] = 1.0;
    int start = 0;
    double threshold = 0.0;
    auto& ratio = work.ratio;
    for (int n = m + 1; n <= top - 1; ++n) {
        ratio[n] = 2.0 * n / x;
        p[n + 1] = ratio[n] * p[n] - p[n - 1];
        if (n < l + 1) continue;
        if (n == l + 1) {
            threshold = std::sqrt(2.0 * digits_16 * p[l] * p[l + 1]);
            // For a tiny argument the product can overflow; the same threshold, factored.
            if (!std::isfinite(threshold)) threshold = safe_threshold(digits_16, std::fabs(p[l]), std::fabs(p[l + 1]));
        }
        if (std::fabs(p[n + 1]) > threshold) {
            start = n + 1;
            break;
        }
    }

    start = settle_start_order(start, top, work, console);
    // yhat at order start - 1. An overflowed trial sequence gives no usable scale: any non-zero
    // start value will do, the rescaling below keeps the sequence in range.
    double last = 1.0 / p[start];
    if (!std::isfinite(last) || last == 0.0) last = 1.0;

    // Backward recurrence.
    yhat[start] = 0.0;
    yhat[start - 1] = last;
    for (int n = start - 1; n >= 1; --n) {
        yhat[n - 1] = (n > m ? ratio[n] : 2.0 * n / x) * yhat[n] - yhat[n + 1];
        if (std::fabs(yhat[n - 1]) > rescale_limit) {
            for (int k = n - 1; k <= start; ++k) yhat[k] *= rescale_factor;
        }
    }

    // Normalisation by J_0 + 2 (J_2 + J_4 + ...) = 1.
    double sum = 0.0;
    for (int k = 1; k <= start / 2; ++k) sum += yhat[k * 2];
    const double mu = yhat[0] + 2.0 * sum;

    const int last_order = std::min(start, bessel_table_orders - 1);
    for (int n = 0; n <= last_order; ++n) table.j[n] = yhat[n] / mu;
    if (!work.last_search_found && !accurate_from_top(table.j)) stop_argument_too_large("real", ax);

    // Y_0 by the Neumann series, higher orders by the Wronskian.
    table.y[0] = yzeror(x, yhat, mu, start);
    const double wronskian = 2.0 / (dpi * x);
    for (int n = 0; n < last_order; ++n) table.y[n + 1] = (table.j[n + 1] * table.y[n] - wronskian) / table.j[n];
    table.last_order = last_order;
    return start;
}

cdouble yzeroc(cdouble z, const std::array<cdouble, bessel_max_start_order + 1>& yhat, cdouble mu, int start_order) {
    const int m = start_order / 2;
    cdouble sum{0.0, 0.0};
    for (int j = m; j >= 1; --j) {
        const double sign = (j % 2 == 0) ? 1.0 : -1.0;
        const cdouble term = yhat[j * 2];
        sum += cdouble{sign * term.real() / j, sign * term.imag() / j};
    }
    const cdouble ln = clna(cdouble{z.real() / 2.0, z.imag() / 2.0});
    const cdouble log_term{(2.0 / dpi) * (ln.real() + euler_gamma), (2.0 / dpi) * ln.imag()};
    const cdouble bracket = cmult(log_term, yhat[0]) - cdouble{(4.0 / dpi) * sum.real(), (4.0 / dpi) * sum.imag()};
    return cdiv(bracket, mu);
}

int cbesrec(cdouble z, int requested_order, ComplexBesselTable& table, ComplexBesselWork& work, Console& console) {
    auto& p = work.p;
    auto& yhat = work.yhat;
    const double az = cabsa(z);
    if (!(az < top - 1)) {
        console.line(no_start_order_line);
        stop_argument_too_large("complex", az);
    }

    const int m = static_cast<int>(az);
    const int l = bessel_test_order(az, requested_order);
    p[m] = {0.0, 0.0};
    p[m + 1] = {1.0, 0.0};
    int start = 0;
    double threshold = 0.0;
    // The unscaled modulus and square root square their arguments: for |z| below about 0.1 the
    // threshold overflows although the sequence is finite. The test is then made with the
    // scaled modulus on both sides.
    bool scaled = false;
    auto& ratio = work.ratio;
    for (int n = m + 1; n <= top - 1; ++n) {
        ratio[n] = cdiv(cdouble{2.0 * n, 0.0}, z);
        p[n + 1] = cmult(ratio[n], p[n]) - p[n - 1];
        if (n < l + 1) continue;
        if (n == l + 1) {
            threshold = cabsa(csqrta(cmult(cmult(cdouble{2.0 * digits_16, 0.0}, p[l]), p[l + 1])));
            if (!std::isfinite(threshold)) {
                scaled = true;
                threshold = safe_threshold(digits_16, std::abs(p[l]), std::abs(p[l + 1]));
            }
        }
        if ((scaled ? std::abs(p[n + 1]) : cabsa(p[n + 1])) > threshold) {
            start = n + 1;
            break;
        }
    }

    start = settle_start_order(start, top, work, console);
    cdouble last = cdiv(cdouble{1.0, 0.0}, p[start]);
    if (!finite(last) || (last.real() == 0.0 && last.imag() == 0.0)) last = {1.0, 0.0};

    yhat[start] = {0.0, 0.0};
    yhat[start - 1] = last;
    for (int n = start - 1; n >= 1; --n) {
        yhat[n - 1] = cmult(n > m ? ratio[n] : cdiv(cdouble{2.0 * n, 0.0}, z), yhat[n]) - yhat[n + 1];
        if (std::max(std::fabs(yhat[n - 1].real()), std::fabs(yhat[n - 1].imag())) > rescale_limit) {
            for (int k = n - 1; k <= start; ++k) yhat[k] *= rescale_factor;
        }
    }

    // Normalisation: off the real axis by the generating function
    // e^(+-iz) = J_0 + 2 sum (+-i)^k J_k, whose terms do not cancel however large |Im z| is.
    cdouble mu;
    if (z.imag() == 0.0) {
        cdouble sum{0.0, 0.0};
        for (int k = 1; k <= start / 2; ++k) sum += yhat[k * 2];
        mu = yhat[0] + cdouble{2.0 * sum.real(), 2.0 * sum.imag()};
    } else {
        const bool upper = z.imag() > 0.0;
        const cdouble step = upper ? cdouble{0.0, -1.0} : cdouble{0.0, 1.0};
        cdouble power{1.0, 0.0};
        cdouble sum{0.0, 0.0};
        for (int k = 1; k <= start; ++k) {
            power = cmult(power, step);
            sum += cmult(power, yhat[k]);
        }
        const cdouble bracket = yhat[0] + cdouble{2.0 * sum.real(), 2.0 * sum.imag()};
        const cdouble exponent = upper ? cdouble{-z.imag(), z.real()} : cdouble{z.imag(), -z.real()};
        mu = cmult(cexpa(exponent), bracket);
    }

    const int last_order = std::min(start, bessel_table_orders - 1);
    for (int n = 0; n <= last_order; ++n) table.j[n] = cdiv(yhat[n], mu);
    if (!work.last_search_found && !accurate_from_top(table.j)) stop_argument_too_large("complex", az);

    table.y[0] = yzeroc(z, yhat, mu, start);
    const cdouble wronskian = cdiv(cdouble{2.0 / dpi, 0.0}, z);
    for (int n = 0; n < last_order; ++n) {
        table.y[n + 1] = cdiv(cmult(table.j[n + 1], table.y[n]) - wronskian, table.j[n]);
    }
    table.last_order = last_order;
    return start;
}

}  // namespace tarven
