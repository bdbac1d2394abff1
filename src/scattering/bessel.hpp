#pragma once
// Bessel functions J_n and Y_n of real and complex argument for orders 0..499, by the
// backward recurrence, together with the small complex helpers the cylinder series is written
// in. The generators are written once for a real type R and its complex: the program uses
// double precision (R = double); long double serves the tests, which run the same references
// through both. Everything here is free of allocation: the tables and the recurrence work
// sequences live in caller-owned structs.
#include <array>
#include <cmath>
#include <complex>
#include <type_traits>
#include <vector>

#include "common/console.hpp"
#include "common/principal_sqrt.hpp"

namespace tarven {

using cdouble = std::complex<double>;

// The real type of a number type T (R itself, or the R of std::complex<R>).
template <class T>
struct real_type_of {
    using type = T;
};
template <class R>
struct real_type_of<std::complex<R>> {
    using type = R;
};
template <class T>
using real_type = typename real_type_of<T>::type;

// Orders held by the Bessel tables (0..499).
inline constexpr int bessel_table_orders = 500;
// Highest order the recurrences may touch: the search may end with the starting order 500.
inline constexpr int bessel_max_start_order = 500;

// J_n(z), Y_n(z) of an argument of number type T (R or std::complex<R>); entry n holds order n.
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
// The threshold asks for 10^16 in double precision, one digit more than the type's decimal
// digits (10^19 in long double).
template <class R>
int rbesrec(std::type_identity_t<R> x, int requested_order, BesselTable<R>& table, BesselWork<R>& work,
            Console& console);

// Y_0(x) by the Neumann series over the unnormalised backward sequence yhat (orders 0..start)
// with normalisation mu.
template <class R>
R yzeror(std::type_identity_t<R> x, const std::vector<R>& yhat, std::type_identity_t<R> mu, int start_order);

// Complex-argument generator: the same algorithm (one implementation serves both) in complex
// arithmetic, normalised by the exponential generating function (by the even-order sum when
// Im z = 0), with the same handling of a failed search. z must be non-zero. With
// BesselParts::j_only the Y table is not formed.
template <class R>
int cbesrec(std::type_identity_t<std::complex<R>> z, int requested_order, BesselTable<std::complex<R>>& table,
            BesselWork<std::complex<R>>& work, Console& console, BesselParts parts = BesselParts::j_and_y);

// Y_0(z) by the complex Neumann series (principal branch of the logarithm).
template <class R>
std::complex<R> yzeroc(std::type_identity_t<std::complex<R>> z, const std::vector<std::complex<R>>& yhat,
                       std::type_identity_t<std::complex<R>> mu, int start_order);

// The generators exist in double (the program's) and long double (for the tests).
extern template int rbesrec<double>(double, int, BesselTable<double>&, BesselWork<double>&, Console&);
extern template int rbesrec<long double>(long double, int, BesselTable<long double>&,
                                         BesselWork<long double>&, Console&);
extern template double yzeror<double>(double, const std::vector<double>&, double, int);
extern template long double yzeror<long double>(long double, const std::vector<long double>&, long double,
                                                int);
extern template int cbesrec<double>(cdouble, int, BesselTable<cdouble>&, BesselWork<cdouble>&, Console&,
                                    BesselParts);
extern template int cbesrec<long double>(std::complex<long double>, int,
                                         BesselTable<std::complex<long double>>&,
                                         BesselWork<std::complex<long double>>&, Console&, BesselParts);
extern template cdouble yzeroc<double>(cdouble, const std::vector<cdouble>&, cdouble, int);
extern template std::complex<long double> yzeroc<long double>(std::complex<long double>,
                                                              const std::vector<std::complex<long double>>&,
                                                              std::complex<long double>, int);

// Complex helpers, each exactly the formula written beside it (no scaling), in the precision
// of their arguments; the double-precision ones also take braced arguments.
namespace series {

// (ar br - ai bi, ar bi + ai br)
template <class R>
std::complex<R> cmult(std::complex<R> a, std::complex<R> b) {
    const R ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
    return {ar * br - ai * bi, ar * bi + ai * br};
}
inline cdouble cmult(cdouble a, cdouble b) { return cmult<double>(a, b); }

// ((ar br + ai bi) / (br^2 + bi^2), (ai br - ar bi) / (br^2 + bi^2)), unscaled.
template <class R>
std::complex<R> cdiv(std::complex<R> a, std::complex<R> b) {
    const R ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
    const R d = br * br + bi * bi;
    return {(ar * br + ai * bi) / d, (ai * br - ar * bi) / d};
}
inline cdouble cdiv(cdouble a, cdouble b) { return cdiv<double>(a, b); }

// sqrt(ar^2 + ai^2), unscaled.
template <class R>
R cabsa(std::complex<R> a) {
    return std::sqrt(a.real() * a.real() + a.imag() * a.imag());
}
inline double cabsa(cdouble a) { return cabsa<double>(a); }

// (e^ar cos ai, e^ar sin ai)
template <class R>
std::complex<R> cexpa(std::complex<R> a) {
    const R e = std::exp(a.real());
    return {e * std::cos(a.imag()), e * std::sin(a.imag())};
}
inline cdouble cexpa(cdouble a) { return cexpa<double>(a); }

// (ln sqrt(ar^2 + ai^2), atan2(ai, ar)); an angle outside (-pi, pi] stops the run with
// "** Error in clna routine ** theta = <angle>".
template <class R>
std::complex<R> clna(std::complex<R> a);
extern template cdouble clna<double>(cdouble);
extern template std::complex<long double> clna<long double>(std::complex<long double>);
inline cdouble clna(cdouble a) { return clna<double>(a); }

}  // namespace series

}  // namespace tarven
