#include "scattering/cylinder_series.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "common/resize_together.hpp"
#include "common/stop.hpp"

namespace tarven {

namespace {

using series::cabsa;
using series::cdiv;
using series::cmult;

// The cross coefficient's own value of pi, in its factor 2 / (pi x0): shorter than pi_double
// on purpose, and kept so.
constexpr double pi_cross = 3.1415926535897;
// The series' own speed of light, 0.29979 m/ns in double precision: the wavelength in metres
// is this over the frequency in GHz. It is not derived from speed_of_light.
constexpr double light_m_per_ns = 0.29979;
// The convergence test of the sums: 1e-12 in double precision, smaller in proportion to the
// epsilon of a longer type.
template <class R>
constexpr R tolerance = static_cast<R>(1e-12) * (std::numeric_limits<R>::epsilon() /
                                                 static_cast<R>(std::numeric_limits<double>::epsilon()));
static_assert(tolerance<double> == 1e-12);
constexpr int order_limit_step = 10;

constexpr int base_order_limit = 30;

// The order limit of the first pass: the orders that a series of argument x0 needs to reach a
// relative term of about 1e-14 (x0 + 4 x0^(1/3) + 2), with a margin of 4, so that no table is
// built far beyond the orders the sum uses. From 30 up the limit is rounded up to the limits
// 30, 40, 50, ... that a sum which has not converged steps through, so a large argument starts
// at the pass it would have converged in.
int first_order_limit(double x0) {
    const double x = std::fabs(x0);
    const int needed = static_cast<int>(std::ceil(x + 4.0 * std::cbrt(x) + 2.0)) + 4;
    if (needed <= base_order_limit) return needed;
    const int steps = (needed - base_order_limit + order_limit_step - 1) / order_limit_step;
    return base_order_limit + order_limit_step * steps;
}

template <class R>
std::complex<R> scale(R s, std::complex<R> z) {
    return {s * z.real(), s * z.imag()};
}

template <class R>
bool usable(R v) {
    return v != 0 && std::isfinite(v);
}
template <class R>
bool usable(std::complex<R> z) {
    return (z.real() != 0 || z.imag() != 0) && std::isfinite(z.real()) && std::isfinite(z.imag());
}

// The lowest order in 0..up_to (at most 499) at which a table has J or (where it holds them) Y
// zero (in both parts for a complex table), or not finite (in either part), or not computed;
// up_to + 1 (at most 500) when there is none. A zero marks an order whose functions
// underflowed; a non-finite value one whose Y overflowed.
template <class T>
int first_unusable_order(const BesselTable<T>& t, int up_to) {
    const int last = std::min(up_to, bessel_table_orders - 1);
    for (int n = 0; n <= last; ++n) {
        if (n > t.last_order || !usable(t.j[n]) || (t.has_y && !usable(t.y[n]))) return n;
    }
    return last + 1;
}

// Whether the table of the previous pass, built for test order `kept_test_order`, serves a pass
// at `order_limit` whose test order is `test_order`: the same numbers, and every order the pass
// reads (up to order_limit + 1, or the table's top) already formed.
template <class T>
bool kept_table_serves(int test_order, int kept_test_order, const BesselTable<T>& table,
                       const BesselWork<T>& work, int order_limit) {
    if (test_order != kept_test_order || !work.last_search_found) return false;
    return table.last_order >= std::min({order_limit + 1, work.last_start_order, bessel_table_orders - 1});
}

[[noreturn]] void stop_only(int count, const char* kind) {
    stop_with_console_line(" *** Only " + std::to_string(count) + " " + kind +
                           " bessel functions computed ***");
}

template <class R>
bool finite_in_float(std::complex<R> z) {
    return std::isfinite(static_cast<float>(z.real())) && std::isfinite(static_cast<float>(z.imag()));
}

cfloat to_float(cdouble z) { return {static_cast<float>(z.real()), static_cast<float>(z.imag())}; }

}  // namespace

template <class R>
BasicSeriesParameters<R> series_parameters(float frequency_hz, float diameter_cm, cfloat eps, float psi) {
    using C = std::complex<R>;
    // The single-precision inputs widened exactly (to_double in double precision).
    const auto widen = [](float v) { return static_cast<R>(v); };
    const float f_ghz = frequency_hz / 1e9f;
    const R wavelength = static_cast<R>(light_m_per_ns) / widen(f_ghz);
    const R k0 = R(2) * pi_in<R> / wavelength;
    const R diameter = widen(diameter_cm) / R(100);
    const R a = diameter / R(2);
    const R psi_d = widen(psi);
    const R cos_psi = std::cos(psi_d);
    const R sin_psi = std::sin(psi_d);
    const C epsilon{widen(eps.real()), widen(std::fabs(eps.imag()))};

    const R sin2 = sin_psi * sin_psi;
    const C eps_minus{epsilon.real() - sin2, epsilon.imag()};
    const C s = principal_sqrt(eps_minus);
    const R ka = k0 * a;

    BasicSeriesParameters<R> p;
    p.x0 = ka * cos_psi;
    p.x1 = scale(ka, s);
    p.c1 = R(1) / cos_psi;
    p.c2 = cdiv(epsilon, s);
    p.c3 = cdiv(C{R(1), R(0)}, s);
    const C inverse = cdiv(C{R(1), R(0)}, eps_minus);
    p.c4 = scale(sin_psi / ka, C{inverse.real() - R(1) / (cos_psi * cos_psi), inverse.imag()});
    p.inverse_x0 = R(1) / p.x0;
    p.inverse_x1 = cdiv(C{R(1), R(0)}, p.x1);
    return p;
}

namespace {

// The coefficients of order n <= nmax (see series_coefficients). With J = J_n(x0), H = J + iY the
// Hankel function H_n^(1)(x0), J1 = J_n(x1), primes their derivatives and q = n c4:
//   V = c2 J J1' - c1 J' J1,    P = c3 H J1' - c1 H' J1,
//   W = c2 H J1' - c1 H' J1,    M = c3 J J1' - c1 J' J1,    D = P W - (q H J1)^2,
//   c_n^TM = (q^2 J H J1^2 - V P) / D,    c_n^TE = (q^2 J H J1^2 - M W) / D,
//   c_n^D = i 2 / (pi x0) c1 q J1^2 / D
// (Scattering of a plane wave from a circular dielectric cylinder at oblique incidence, Can. J.
// Phys. 33(5), 189-195, 1955, doi:10.1139/p55-024; Absorption and Scattering of Light by Small
// Particles, Wiley, 1983, section 8.4). At normal incidence they reduce to -b_n and -a_n.
template <class R>
BasicCylinderCoefficients<R> coefficients(int n, int nmax, const BasicSeriesParameters<R>& par,
                                          const BesselTable<R>& r, const BesselTable<std::complex<R>>& c) {
    using C = std::complex<R>;
    const R j0 = r.j[n], y0 = r.y[n];
    const C j1 = c.j[n];

    // Derivatives from the neighbouring orders.
    const R n_x0 = n * par.inverse_x0;
    const C n_j1_x1 = scale(static_cast<R>(n), cmult(j1, par.inverse_x1));
    R dj0, dy0;
    C dj1;
    if (n < nmax || n == 0) {
        dj0 = n_x0 * j0 - r.j[n + 1];
        dy0 = n_x0 * y0 - r.y[n + 1];
        dj1 = n_j1_x1 - c.j[n + 1];
    } else {
        dj0 = r.j[n - 1] - n_x0 * j0;
        dy0 = r.y[n - 1] - n_x0 * y0;
        dj1 = c.j[n - 1] - n_j1_x1;
    }
    const C h{j0, y0};
    const C dh{dj0, dy0};
    const C q = scale(static_cast<R>(n), par.c4);

    const C v = cmult(scale(j0, par.c2), dj1) - scale(par.c1 * dj0, j1);
    const C p = cmult(cmult(par.c3, h), dj1) - cmult(scale(par.c1, dh), j1);
    const C w = cmult(cmult(par.c2, h), dj1) - cmult(scale(par.c1, dh), j1);
    const C m = cmult(scale(j0, par.c3), dj1) - scale(par.c1 * dj0, j1);

    const C j1_squared = cmult(j1, j1);
    const C a = cmult(cmult(scale(j0, cmult(q, q)), h), j1_squared);
    const C qhj = cmult(cmult(q, h), j1);
    const C inverse_d = cdiv(C{R(1), R(0)}, cmult(p, w) - cmult(qhj, qhj));

    BasicCylinderCoefficients<R> out;
    out.tm = cmult(a - cmult(v, p), inverse_d);
    out.te = cmult(a - cmult(m, w), inverse_d);
    if (n == 0) {
        out.d = {R(0), R(0)};
    } else {
        const C factor{R(0), (R(2) / (static_cast<R>(pi_cross) * par.x0)) * par.c1};
        out.d = cmult(cmult(cmult(factor, q), j1_squared), inverse_d);
    }
    return out;
}

template <class R>
R norm_squared(std::complex<R> z) {
    return z.real() * z.real() + z.imag() * z.imag();
}

// cos(n phi), sin(n phi) for orders 1..n from the previous order by the angle-addition
// recurrence, formed afresh every 32 orders so that the rounding of the recurrence stays at a
// few units in the last place.
template <class R>
void extend_phases(int n, R phi, BasicCylinderSeriesWorkspace<R>& w) {
    constexpr int restart = 32;
    if (static_cast<int>(w.phase_cos.size()) <= n) {
        const auto size = static_cast<std::size_t>(std::min(std::max(2 * (n + 1), 64), bessel_table_orders));
        resize_together(size, w.phase_cos, w.phase_sin);
    }
    for (int k = w.phase_orders + 1; k <= n; ++k) {
        if (k == 1 || k % restart == 0) {
            const R angle = k * phi;
            w.phase_cos[k] = std::cos(angle);
            w.phase_sin[k] = std::sin(angle);
        } else {
            const R c = w.phase_cos[k - 1], s = w.phase_sin[k - 1];
            w.phase_cos[k] = c * w.phase_cos[1] - s * w.phase_sin[1];
            w.phase_sin[k] = s * w.phase_cos[1] + c * w.phase_sin[1];
        }
    }
    w.phase_orders = std::max(w.phase_orders, n);
}

// The sums from c0 and coefficient(n) for n = 1..last (last <= nmax), stopping after the first
// order n whose TM and TE coefficients are both below tol relative to their sums; limit is
// that order, or last + 1 when none is.
template <class R, class Coefficients>
BasicSeriesSums<R> sum_orders(R phi, R tol, int nmax, int last, const BasicCylinderCoefficients<R>& c0,
                              BasicCylinderSeriesWorkspace<R>& workspace, const Coefficients& coefficient) {
    if (phi != workspace.phase_phi) {
        workspace.phase_phi = phi;
        workspace.phase_orders = 0;
    }
    BasicSeriesSums<R> sums{c0.tm, c0.te, c0.d, last + 1};
    const R tol_squared = tol * tol;
    for (int n = 1; n <= last; ++n) {
        const BasicCylinderCoefficients<R> c = coefficient(n);
        if (n > workspace.phase_orders) extend_phases(std::min(nmax, n + 15), phi, workspace);
        // (-1)^n (e^(i n phi) + e^(-i n phi)) and (-1)^n (e^(i n phi) - e^(-i n phi)).
        const R sign = (n % 2 == 0) ? R(2) : R(-2);
        const R even = sign * workspace.phase_cos[n];
        const R odd = sign * workspace.phase_sin[n];
        sums.s1 += scale(even, c.tm);
        sums.s2 += scale(even, c.te);
        sums.s3 += std::complex<R>{-odd * c.d.imag(), odd * c.d.real()};
        // Both coefficients below tol relative to their sums (compared squared).
        if (tol_squared * norm_squared(sums.s1) > norm_squared(c.tm) &&
            tol_squared * norm_squared(sums.s2) > norm_squared(c.te)) {
            sums.limit = n;
            return sums;
        }
    }
    return sums;
}

SeriesKey series_key(float frequency_hz, float diameter_cm, cfloat eps, float psi) {
    const float angle = psi == 0.0f ? psi : std::fabs(psi);
    return {{std::bit_cast<std::uint32_t>(frequency_hz), std::bit_cast<std::uint32_t>(diameter_cm),
             std::bit_cast<std::uint32_t>(eps.real()), std::bit_cast<std::uint32_t>(eps.imag()),
             std::bit_cast<std::uint32_t>(angle)}};
}

template <class R>
BasicSeriesCacheEntry<R>& cache_slot(const SeriesKey& key, BasicCylinderSeriesWorkspace<R>& workspace) {
    std::uint32_t h = 2166136261u;  // FNV-1a over the key's words
    for (const std::uint32_t word : key.bits) h = (h ^ word) * 16777619u;
    return workspace.cache[h % workspace.cache.size()];
}

template <class R>
void check_finite_sums(const BasicCylinderSeriesResult<R>& result) {
    if (!finite_in_float(result.sums.s1) || !finite_in_float(result.sums.s2) ||
        !finite_in_float(result.sums.s3)) {
        stop_with_console_line(" *** Summation of Cn`s gives a non-finite sum after " +
                               std::to_string(result.ordlim) + " iterations ***");
    }
}

// The sums of a series whose first pass is cached, when they converge within the cached
// orders: the numbers a full evaluation forms, since its first pass has the same tables and
// coefficients (the cross coefficients of -psi are the negatives, exactly).
template <class R>
bool sum_from_cache(const BasicSeriesCacheEntry<R>& entry, bool negative_psi, R phi,
                    BasicCylinderSeriesResult<R>& result, BasicCylinderSeriesWorkspace<R>& workspace) {
    const bool flip = negative_psi != entry.negative_psi;
    const int last = static_cast<int>(entry.coefficients.size()) - 1;
    const auto cached = [&](int n) {
        BasicCylinderCoefficients<R> c = entry.coefficients[static_cast<std::size_t>(n)];
        if (flip) c.d = -c.d;
        return c;
    };
    const BasicSeriesSums<R> sums =
        sum_orders(phi, tolerance<R>, entry.ordlim, last, entry.coefficients[0], workspace, cached);
    if (sums.limit > last) return false;
    result.sums = sums;
    result.ordlim = entry.ordlim;
    result.order_limit = entry.order_limit;
    result.converged = true;
    return true;
}

}  // namespace

template <class R>
BasicCylinderCoefficients<R> series_coefficients(int n, int nmax, const BasicSeriesParameters<R>& par,
                                                 const BasicCylinderSeriesWorkspace<R>& workspace,
                                                 Console& console) {
    if (n > nmax) {
        console.line("  *** ERROR ***   Requested n is greater than available order.");
        return {};
    }
    return coefficients(n, nmax, par, workspace.real, workspace.complex);
}

template <class R>
BasicSeriesSums<R> series_sums(std::type_identity_t<R> phi, std::type_identity_t<R> tol, int nmax,
                               const BasicSeriesParameters<R>& parameters,
                               BasicCylinderSeriesWorkspace<R>& workspace, Console& console) {
    const BasicCylinderCoefficients<R> c0 = series_coefficients(0, nmax, parameters, workspace, console);
    return sum_orders<R>(phi, tol, nmax, nmax, c0, workspace, [&](int n) {
        return coefficients(n, nmax, parameters, workspace.real, workspace.complex);
    });
}

template <class R>
BasicCylinderSeriesResult<R> cylinf_series(float frequency_hz, float diameter_cm, cfloat eps, float psi,
                                           float phi, BasicCylinderSeriesWorkspace<R>& workspace,
                                           Console& console) {
    ++workspace.evaluations;
    BasicCylinderSeriesResult<R> result;
    const BasicSeriesParameters<R>& par = result.parameters =
        series_parameters<R>(frequency_hz, diameter_cm, eps, psi);
    const R phi_d = static_cast<R>(phi);
    workspace.phase_orders = 0;

    const SeriesKey key = series_key(frequency_hz, diameter_cm, eps, psi);
    BasicSeriesCacheEntry<R>& entry = cache_slot(key, workspace);
    if (workspace.reuse_coefficients && entry.filled && entry.key == key &&
        sum_from_cache(entry, std::signbit(psi), phi_d, result, workspace)) {
        ++workspace.reuses;
        check_finite_sums(result);
        return result;
    }

    int order_limit = first_order_limit(static_cast<double>(par.x0));
    bool first_pass = true;
    // A raised order limit leaves a table's numbers as they were when its test order does not
    // change (an argument above the limit); such a table is kept if it already holds the orders
    // the new limit reads, unless its search had failed (the generator's message then belongs
    // to every pass).
    int real_test_order = -1, complex_test_order = -1;
    for (;;) {
        // The highest order at which every entry of both tables is usable, at most order_limit.
        const int real_order = bessel_test_order(static_cast<double>(std::fabs(par.x0)), order_limit);
        if (!kept_table_serves(real_order, real_test_order, workspace.real, workspace.real_work,
                               order_limit)) {
            rbesrec<R>(par.x0, order_limit, workspace.real, workspace.real_work, console);
            real_test_order = real_order;
        }
        const int real_first = first_unusable_order(workspace.real, order_limit);
        if (real_first == 0) stop_only(1, "real");
        int ordlim = std::min(real_first - 1, order_limit);

        const int complex_order = bessel_test_order(static_cast<double>(series::cabsa(par.x1)), order_limit);
        if (!kept_table_serves(complex_order, complex_test_order, workspace.complex, workspace.complex_work,
                               order_limit)) {
            cbesrec<R>(par.x1, order_limit, workspace.complex, workspace.complex_work, console,
                       BesselParts::j_only);
            complex_test_order = complex_order;
        }
        const int complex_first = first_unusable_order(workspace.complex, ordlim);
        if (complex_first == 0) stop_only(1, "complex");
        ordlim = std::min(complex_first - 1, ordlim);

        // With order 0 alone the derivatives come from order 1 (J'_0 = -J_1), which must then
        // hold usable values of the three functions the coefficients use.
        if (ordlim == 0) {
            if (workspace.real.last_order < 1 || !usable(workspace.real.j[1]) ||
                !usable(workspace.real.y[1])) {
                stop_only(1, "real");
            }
            if (workspace.complex.last_order < 1 || !usable(workspace.complex.j[1])) stop_only(1, "complex");
        }

        // A first pass without a console line keeps its coefficients for the same key.
        const bool keep = workspace.reuse_coefficients && first_pass &&
                          workspace.real_work.last_search_found && workspace.complex_work.last_search_found;
        first_pass = false;
        if (keep) {
            entry.filled = false;
            entry.coefficients.clear();
        }
        const auto coefficient = [&](int n) {
            const BasicCylinderCoefficients<R> c =
                coefficients(n, ordlim, par, workspace.real, workspace.complex);
            if (keep) entry.coefficients.push_back(c);
            return c;
        };
        result.sums = sum_orders(phi_d, tolerance<R>, ordlim, ordlim, coefficient(0), workspace, coefficient);
        result.ordlim = ordlim;
        result.order_limit = order_limit;
        if (result.sums.limit <= ordlim) {
            result.converged = true;
            if (keep) {
                entry.key = key;
                entry.filled = true;
                entry.negative_psi = std::signbit(psi);
                entry.order_limit = order_limit;
                entry.ordlim = ordlim;
            }
            break;
        }
        if (ordlim < order_limit) {
            console.series_line(Series::cylinder, "*** Summation of Cn`s does not converge after " +
                                                      std::to_string(ordlim) + " iterations. ***");
            break;
        }
        order_limit += order_limit_step;
    }

    check_finite_sums(result);
    return result;
}

template BasicSeriesParameters<double> series_parameters<double>(float, float, cfloat, float);
template BasicCylinderCoefficients<double> series_coefficients<double>(
    int, int, const BasicSeriesParameters<double>&, const BasicCylinderSeriesWorkspace<double>&, Console&);
template BasicSeriesSums<double> series_sums<double>(double, double, int,
                                                     const BasicSeriesParameters<double>&,
                                                     BasicCylinderSeriesWorkspace<double>&, Console&);
template BasicCylinderSeriesResult<double> cylinf_series<double>(float, float, cfloat, float, float,
                                                                 BasicCylinderSeriesWorkspace<double>&,
                                                                 Console&);
template BasicSeriesParameters<long double> series_parameters<long double>(float, float, cfloat, float);
template BasicCylinderCoefficients<long double> series_coefficients<long double>(
    int, int, const BasicSeriesParameters<long double>&, const BasicCylinderSeriesWorkspace<long double>&,
    Console&);
template BasicSeriesSums<long double> series_sums<long double>(long double, long double, int,
                                                               const BasicSeriesParameters<long double>&,
                                                               BasicCylinderSeriesWorkspace<long double>&,
                                                               Console&);
template BasicCylinderSeriesResult<long double> cylinf_series<long double>(
    float, float, cfloat, float, float, BasicCylinderSeriesWorkspace<long double>&, Console&);

CylinderSums cylinf(float frequency_hz, float diameter_cm, cfloat eps, float psi, float phi,
                    CylinderSeriesWorkspace& workspace, Console& console) {
    const CylinderSeriesResult r =
        cylinf_series(frequency_hz, diameter_cm, eps, psi, phi, workspace, console);
    return {to_float(r.sums.s1), to_float(r.sums.s2), to_float(r.sums.s3)};
}

}  // namespace tarven
