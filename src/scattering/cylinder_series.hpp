#pragma once
// Azimuthal series of a plane wave falling obliquely on an infinitely long homogeneous
// dielectric circular cylinder. The series is evaluated in double precision throughout; its
// inputs arrive and its three sums leave in single precision. The functions are pure apart
// from the caller-owned workspace and the console.
#include <array>
#include <cstdint>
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
struct CylinderCoefficients {
    cdouble tm, te, d;
};

// What the tables and coefficients of a series depend on: frequency, diameter, permittivity
// and |psi| (the bits of each; psi itself when it is zero). The TM and TE coefficients are
// even in psi and the cross coefficients odd, exactly, so one set serves psi and -psi.
struct SeriesKey {
    std::array<std::uint32_t, 5> bits{};
    bool operator==(const SeriesKey&) const = default;
};

// The coefficients of a first pass that converged without a console line, kept for the next
// evaluations with the same key (the sums of another azimuth are formed from them).
struct SeriesCacheEntry {
    SeriesKey key;
    bool filled = false;
    bool negative_psi = false;  // the sign of psi the cross coefficients were formed with
    int order_limit = 0;        // of the pass
    int ordlim = 0;             // highest usable order of the pass
    std::vector<CylinderCoefficients> coefficients;  // orders 0..n, n the order the sums converged at
};

// Slots of the coefficient cache, one per key hash (at most; a workspace may hold fewer).
inline constexpr int series_cache_slots = 64;

// Working storage of the series, owned by the caller and reused from call to call: the Bessel
// tables, the last starting order found by each generator (recorded, never reused for another
// argument), and the coefficients of recent first passes, which only give back the numbers a
// new evaluation would form.
struct CylinderSeriesWorkspace {
    explicit CylinderSeriesWorkspace(int cache_slots = series_cache_slots)
        : cache(static_cast<std::size_t>(cache_slots < 1 ? 1 : cache_slots)) {}

    RealBesselTable real;        // J_n(x0), Y_n(x0)
    ComplexBesselTable complex;  // J_n(x1) (no coefficient uses Y_n(x1))
    RealBesselWork real_work;
    ComplexBesselWork complex_work;
    // cos(n phi) and sin(n phi) for orders 1..phase_orders at phi = phase_phi, so that a
    // raised order limit does not evaluate them again; cleared at every series evaluation.
    std::vector<double> phase_cos;
    std::vector<double> phase_sin;
    int phase_orders = 0;
    double phase_phi = 0.0;
    std::vector<SeriesCacheEntry> cache;
    bool reuse_coefficients = true;  // false: every evaluation forms its tables (for tests and benchmarks)
    long long evaluations = 0;  // series evaluations so far, for measurements; never read by the model
    long long reuses = 0;       // of them, evaluations summed from cached coefficients
};

// The constants of one series (k0 the free-space wavenumber, a the radius, eps the
// permittivity with its loss taken positive, s the principal root of eps - sin^2 psi).
struct SeriesParameters {
    double x0 = 0.0;    // k0 a cos psi
    cdouble x1;         // k0 a s
    double c1 = 0.0;    // 1 / cos psi
    cdouble c2;         // eps / s
    cdouble c3;         // 1 / s
    cdouble c4;         // (sin psi / (k0 a)) (1 / (eps - sin^2 psi) - 1 / cos^2 psi)
    double inverse_x0 = 0.0;  // 1 / x0
    cdouble inverse_x1;       // 1 / x1
};

// The sums in double precision and the order at which they converged (nmax + 1 if none did).
struct SeriesSums {
    cdouble s1, s2, s3;
    int limit = 0;
};

// Everything one series evaluation found, in double precision.
struct CylinderSeriesResult {
    SeriesParameters parameters;
    SeriesSums sums;
    int ordlim = 0;          // highest order summed
    int order_limit = 0;     // last requested table order (30, 40, ...)
    bool converged = false;  // false after the non-convergence message
};

// Widens a single-precision value to double. The value is exactly representable in double,
// so this is the same number that writing it as 17-digit exponent text and reading the text
// back produces.
inline double mydble(float value) { return static_cast<double>(value); }

// The constants of the series for frequency (Hz), diameter (cm), permittivity (its imaginary
// part used with positive sign) and incidence psi (rad).
SeriesParameters series_parameters(float frequency_hz, float diameter_cm, cfloat eps, float psi);

// Coefficients of order n from the tables of the workspace, whose highest usable order is nmax.
// Derivatives use the upward formula for n < nmax and for n = 0 (J'_0 = -J_1, so order 1 must
// be in the tables), the downward formula for 0 < n = nmax. n > nmax writes
// "  *** ERROR ***   Requested n is greater than available order." and gives zero coefficients.
CylinderCoefficients cntmd(int n, int nmax, const SeriesParameters& parameters,
                           const CylinderSeriesWorkspace& workspace, Console& console);

// S1, S2, S3 = sum over n = -nmax..nmax of (-1)^n c_n e^(i n phi) (c_-n = c_n, c_-n^D = -c_n^D),
// that is c_0 + sum over n = 1..nmax of (-1)^n 2 cos(n phi) c_n (2i sin(n phi) c_n^D for S3),
// stopping after the first order n whose TM and TE coefficients are both below `tolerance`
// relative to their sums. Reads the Bessel tables of the workspace and keeps its phase factors.
SeriesSums sumcons(double phi, double tolerance, int nmax, const SeriesParameters& parameters,
                   CylinderSeriesWorkspace& workspace, Console& console);

// The whole series with its order loop: tables to order 30, then 40, 50, ... until the sums
// converge or the tables cannot give more orders.
CylinderSeriesResult cylinf_series(float frequency_hz, float diameter_cm, cfloat eps, float psi, float phi,
                                   CylinderSeriesWorkspace& workspace, Console& console);

// The series for a plane wave at incidence psi (rad, from the plane normal to the axis) on an
// infinite cylinder of diameter `diameter_cm` and relative permittivity eps (the loss is used
// with positive sign whatever its sign), scattered at azimuth phi (rad, from the backward
// direction), at frequency `frequency_hz`.
CylinderSums cylinf(float frequency_hz, float diameter_cm, cfloat eps, float psi, float phi,
                    CylinderSeriesWorkspace& workspace, Console& console);

}  // namespace tarven
