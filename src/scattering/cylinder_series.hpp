#pragma once
// Azimuthal series of a plane wave falling obliquely on an infinitely long homogeneous
// dielectric circular cylinder. The series is evaluated in one real type R throughout: double
// precision in the program (the aliases without "Basic"), long double in the tests. Its inputs
// arrive and, from cylinf, its three sums leave in single precision. The functions are pure
// apart from the caller-owned workspace and the console.
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "common/console.hpp"
#include "common/numbers.hpp"
#include "scattering/bessel.hpp"

namespace tarven {

// The three infinite-cylinder sums: s1 = sum of c_n^TM, s2 = of c_n^TE, s3 = of c_n^D.
struct CylinderSums {
    cfloat s1, s2, s3;
};

// Series coefficients of one order.
template <class R>
struct BasicCylinderCoefficients {
    std::complex<R> tm, te, d;
};
using CylinderCoefficients = BasicCylinderCoefficients<double>;

// What the tables and coefficients of a series depend on: frequency, diameter, permittivity
// and |psi| (the bits of each; psi itself when it is zero). The TM and TE coefficients are
// even in psi and the cross coefficients odd, exactly, so one set serves psi and -psi.
struct SeriesKey {
    std::array<std::uint32_t, 5> bits{};
    bool operator==(const SeriesKey&) const = default;
};

// The coefficients of a first pass that converged without a console line, kept for the next
// evaluations with the same key (the sums of another azimuth are formed from them).
template <class R>
struct BasicSeriesCacheEntry {
    SeriesKey key;
    bool filled = false;
    bool negative_psi = false;  // the sign of psi the cross coefficients were formed with
    int order_limit = 0;        // of the pass
    int ordlim = 0;             // highest usable order of the pass
    std::vector<BasicCylinderCoefficients<R>> coefficients;  // orders 0..n, n the order the sums converged at
};
using SeriesCacheEntry = BasicSeriesCacheEntry<double>;

// Slots of the coefficient cache, one per key hash (at most; a workspace may hold fewer).
inline constexpr int series_cache_slots = 64;

// Working storage of the series, owned by the caller and reused from call to call: the Bessel
// tables, the last starting order found by each generator (recorded, never reused for another
// argument), and the coefficients of recent first passes, which only give back the numbers a
// new evaluation would form.
template <class R>
struct BasicCylinderSeriesWorkspace {
    explicit BasicCylinderSeriesWorkspace(int cache_slots = series_cache_slots)
        : cache(static_cast<std::size_t>(cache_slots < 1 ? 1 : cache_slots)) {}

    BesselTable<R> real;                   // J_n(x0), Y_n(x0)
    BesselTable<std::complex<R>> complex;  // J_n(x1) (no coefficient uses Y_n(x1))
    BesselWork<R> real_work;
    BesselWork<std::complex<R>> complex_work;
    // cos(n phi) and sin(n phi) for orders 1..phase_orders at phi = phase_phi, so that a
    // raised order limit does not evaluate them again; cleared at every series evaluation.
    std::vector<R> phase_cos;
    std::vector<R> phase_sin;
    int phase_orders = 0;
    R phase_phi = 0.0;
    std::vector<BasicSeriesCacheEntry<R>> cache;
    bool reuse_coefficients = true;  // false: every evaluation forms its tables (for tests and benchmarks)
    long long evaluations = 0;       // series evaluations so far, for measurements; never read by the model
    long long reuses = 0;            // of them, evaluations summed from cached coefficients
};
using CylinderSeriesWorkspace = BasicCylinderSeriesWorkspace<double>;

// The constants of one series (k0 the free-space wavenumber, a the radius, eps the
// permittivity with its loss taken positive, s the principal root of eps - sin^2 psi).
template <class R>
struct BasicSeriesParameters {
    R x0 = 0.0;                  // k0 a cos psi
    std::complex<R> x1;          // k0 a s
    R c1 = 0.0;                  // 1 / cos psi
    std::complex<R> c2;          // eps / s
    std::complex<R> c3;          // 1 / s
    std::complex<R> c4;          // (sin psi / (k0 a)) (1 / (eps - sin^2 psi) - 1 / cos^2 psi)
    R inverse_x0 = 0.0;          // 1 / x0
    std::complex<R> inverse_x1;  // 1 / x1
};
using SeriesParameters = BasicSeriesParameters<double>;

// The sums and the order at which they converged (nmax + 1 if none did).
template <class R>
struct BasicSeriesSums {
    std::complex<R> s1, s2, s3;
    int limit = 0;
};
using SeriesSums = BasicSeriesSums<double>;

// Everything one series evaluation found.
template <class R>
struct BasicCylinderSeriesResult {
    BasicSeriesParameters<R> parameters;
    BasicSeriesSums<R> sums;
    int ordlim = 0;          // highest order summed
    int order_limit = 0;     // last requested table order (30, 40, ...)
    bool converged = false;  // false after the non-convergence message
};
using CylinderSeriesResult = BasicCylinderSeriesResult<double>;

// Widens a single-precision value to double. The value is exactly representable in double,
// so this is the same number that writing it as 17-digit exponent text and reading the text
// back produces.
inline double to_double(float value) { return static_cast<double>(value); }

// The constants of the series for frequency (Hz), diameter (cm), permittivity (its imaginary
// part used with positive sign) and incidence psi (rad).
template <class R = double>
BasicSeriesParameters<R> series_parameters(float frequency_hz, float diameter_cm, cfloat eps, float psi);

// Coefficients of order n from the tables of the workspace, whose highest usable order is nmax.
// Derivatives use the upward formula for n < nmax and for n = 0 (J'_0 = -J_1, so order 1 must
// be in the tables), the downward formula for 0 < n = nmax. n > nmax writes
// "  *** ERROR ***   Requested n is greater than available order." and gives zero coefficients.
template <class R>
BasicCylinderCoefficients<R> series_coefficients(int n, int nmax, const BasicSeriesParameters<R>& parameters,
                                                 const BasicCylinderSeriesWorkspace<R>& workspace,
                                                 Console& console);

// S1, S2, S3 = sum over n = -nmax..nmax of (-1)^n c_n e^(i n phi) (c_-n = c_n, c_-n^D = -c_n^D),
// that is c_0 + sum over n = 1..nmax of (-1)^n 2 cos(n phi) c_n (2i sin(n phi) c_n^D for S3),
// stopping after the first order n whose TM and TE coefficients are both below `tolerance`
// relative to their sums. Reads the Bessel tables of the workspace and keeps its phase factors.
template <class R>
BasicSeriesSums<R> series_sums(std::type_identity_t<R> phi, std::type_identity_t<R> tolerance, int nmax,
                               const BasicSeriesParameters<R>& parameters,
                               BasicCylinderSeriesWorkspace<R>& workspace, Console& console);

// The whole series with its order loop: tables to order 30, then 40, 50, ... until the sums
// converge or the tables cannot give more orders. The sums stop at terms below 1e-12 of them in
// double precision, and below as much less as the type's epsilon is smaller in another type.
template <class R>
BasicCylinderSeriesResult<R> cylinf_series(float frequency_hz, float diameter_cm, cfloat eps, float psi,
                                           float phi, BasicCylinderSeriesWorkspace<R>& workspace,
                                           Console& console);

// The series exists in double (the program's) and long double (for the tests).
extern template BasicSeriesParameters<double> series_parameters<double>(float, float, cfloat, float);
extern template BasicCylinderCoefficients<double> series_coefficients<double>(
    int, int, const BasicSeriesParameters<double>&, const BasicCylinderSeriesWorkspace<double>&, Console&);
extern template BasicSeriesSums<double> series_sums<double>(double, double, int,
                                                            const BasicSeriesParameters<double>&,
                                                            BasicCylinderSeriesWorkspace<double>&, Console&);
extern template BasicCylinderSeriesResult<double> cylinf_series<double>(float, float, cfloat, float, float,
                                                                        BasicCylinderSeriesWorkspace<double>&,
                                                                        Console&);
extern template BasicSeriesParameters<long double> series_parameters<long double>(float, float, cfloat,
                                                                                  float);
extern template BasicCylinderCoefficients<long double> series_coefficients<long double>(
    int, int, const BasicSeriesParameters<long double>&, const BasicCylinderSeriesWorkspace<long double>&,
    Console&);
extern template BasicSeriesSums<long double> series_sums<long double>(
    long double, long double, int, const BasicSeriesParameters<long double>&,
    BasicCylinderSeriesWorkspace<long double>&, Console&);
extern template BasicCylinderSeriesResult<long double> cylinf_series<long double>(
    float, float, cfloat, float, float, BasicCylinderSeriesWorkspace<long double>&, Console&);

// The series for a plane wave at incidence psi (rad, from the plane normal to the axis) on an
// infinite cylinder of diameter `diameter_cm` and relative permittivity eps (the loss is used
// with positive sign whatever its sign), scattered at azimuth phi (rad, from the backward
// direction), at frequency `frequency_hz`.
CylinderSums cylinf(float frequency_hz, float diameter_cm, cfloat eps, float psi, float phi,
                    CylinderSeriesWorkspace& workspace, Console& console);

}  // namespace tarven
