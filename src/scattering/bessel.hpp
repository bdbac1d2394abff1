#pragma once
// Bessel functions J_n and Y_n of real and complex argument for orders 0..499, by Miller's
// backward recurrence, together with the small double-precision complex helpers the cylinder
// series is written in. Everything here is double precision and free of allocation: the tables
// and the recurrence work sequences live in caller-owned structs.
#include <array>
#include <complex>
#include <vector>

#include "common/console.hpp"

namespace tarven {

using cdouble = std::complex<double>;

// Orders held by the Bessel tables (0..499).
inline constexpr int bessel_table_orders = 500;
// Highest order the recurrences may touch: the search may end with the starting order 500.
inline constexpr int bessel_max_start_order = 500;

// J_n(z), Y_n(z) of an argument of number type T (double or cdouble); entry n holds order n.
// Orders above `last_order` were not computed in the last call and must not be read; Y is left
// as it was when the call asked for J alone (`has_y` false). The tables grow to the orders a
// call forms (at most 500), so that a workspace holds only what its series use.
template <class T>
struct BesselTable {
    std::vector<T> j;
    std::vector<T> y;
    int last_order = -1;
    bool has_y = false;
};

// Which functions a generator call fills.
enum class BesselParts { j_and_y, j_only };

using RealBesselTable = BesselTable<double>;      // real argument x
using ComplexBesselTable = BesselTable<cdouble>;  // complex argument z

// Work sequences of one generator (orders 0..500 at most, grown as a call needs them) and the
// starting order of its last successful search. The starting order is kept for inspection
// only: a failed search does not reuse it (it has no meaning for another argument).
template <class T>
struct BesselWork {
    std::vector<T> p;      // trial forward sequence
    std::vector<T> yhat;   // unnormalised backward sequence
    std::vector<T> ratio;  // 2n / x, kept from the trial
    int last_start_order = 0;
    bool last_search_found = false;  // whether the last call's search found its starting order
};

using RealBesselWork = BesselWork<double>;
using ComplexBesselWork = BesselWork<cdouble>;

// The order l whose trial values the starting-order test compares against. The tables are a
// function of the argument and this order alone: requests giving the same l give the same tables.
int bessel_test_order(double modulus, int requested_order);

// Real-argument generator: fills J_n(x) and Y_n(x) for n = 0..min(N, 499) and returns the
// starting order N of the backward recurrence (J_N = 0 by construction). N is the first order
// above l + 1, l = max(floor|x| + 1, requested_order - 1), at which the trial forward
// recurrence P has grown to |P_N| > sqrt(2 10^16 P_l P_(l+1)). When no order up to 500 passes,
// the console shows " ** No maximum value for N reached **  " and the recurrence starts at 500;
// the tables are kept if |J_499| is at most 1e-7 of the largest |J_n| (the error of the
// normalisation is below that), otherwise the run stops with a console line naming the
// argument. The same stop follows at once for |x| >= 499. x must be non-zero.
int rbesrec(double x, int requested_order, RealBesselTable& table, RealBesselWork& work, Console& console);

// Y_0(x) by the Neumann series over the unnormalised backward sequence yhat (orders 0..start)
// with normalisation mu.
double yzeror(double x, const std::vector<double>& yhat, double mu, int start_order);

// Complex-argument generator: the same algorithm (one implementation serves both) in complex
// arithmetic, normalised by the exponential generating function (by the even-order sum when
// Im z = 0), with the same handling of a failed search. z must be non-zero. With
// BesselParts::j_only the Y table is not formed.
int cbesrec(cdouble z, int requested_order, ComplexBesselTable& table, ComplexBesselWork& work, Console& console,
            BesselParts parts = BesselParts::j_and_y);

// Y_0(z) by the complex Neumann series (principal branch of the logarithm).
cdouble yzeroc(cdouble z, const std::vector<cdouble>& yhat, cdouble mu, int start_order);

// Double-precision complex helpers, each exactly the formula written beside it (no scaling).
namespace series {

// (ar br - ai bi, ar bi + ai br)
inline cdouble cmult(cdouble a, cdouble b) {
    const double ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
    return {ar * br - ai * bi, ar * bi + ai * br};
}

// ((ar br + ai bi) / (br^2 + bi^2), (ai br - ar bi) / (br^2 + bi^2)), unscaled.
inline cdouble cdiv(cdouble a, cdouble b) {
    const double ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
    const double d = br * br + bi * bi;
    return {(ar * br + ai * bi) / d, (ai * br - ar * bi) / d};
}

// sqrt(ar^2 + ai^2), unscaled.
double cabsa(cdouble a);

// (e^ar cos ai, e^ar sin ai)
cdouble cexpa(cdouble a);

// (ln sqrt(ar^2 + ai^2), atan2(ai, ar)); an angle outside (-pi, pi] stops the run with
// "** Error in clna routine ** theta = <angle>".
cdouble clna(cdouble a);

// Principal square root by three branches: on the real axis; close to the negative real axis
// (Re / |Im| < -10000) by a first-order expansion in Im / Re; elsewhere by the half-angle
// formulas.
cdouble csqrta(cdouble a);

}  // namespace series

}  // namespace tarven
