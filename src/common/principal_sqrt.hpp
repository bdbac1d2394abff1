#pragma once
// The principal complex square root by three branches, one implementation for every precision:
// the single-precision propagation matrices and the double- and long-double-precision cylinder
// series and Bessel generators use it.
#include <cmath>
#include <complex>
#include <type_traits>

#include "common/numbers.hpp"

namespace tarven {

// The real square root of the branches: in single precision the double-precision root rounded
// to single (fsqrt, as every single-precision library function of the program), otherwise the
// root in the type itself.
template <class R>
R branch_sqrt(R x) {
    if constexpr (std::is_same_v<R, float>) {
        return fsqrt(x);
    } else {
        return std::sqrt(x);
    }
}

// Principal square root: on the real axis (either sign of a zero imaginary part) the real or the
// imaginary root; close to the negative real axis (Re / |Im| < -10000) a first-order expansion in
// Im / Re, which keeps the small real part that the half-angle formulas lose to the cancellation
// in |z| + Re; elsewhere the half-angle formulas, with the sign of the imaginary part of z.
template <class R>
std::complex<R> principal_sqrt(std::complex<R> a) {
    using C = std::complex<R>;
    const R xr = a.real(), xi = a.imag();
    if (xi == R(0)) return xr < R(0) ? C{R(0), branch_sqrt(-xr)} : C{branch_sqrt(xr), R(0)};

    const R xr2 = xr * xr, xi2 = xi * xi;
    // Beyond Re / |Im| = -10^4 the expansion's neglected terms, of relative order (Im / Re)^2 =
    // 10^-8, lie below single precision, while |z| + Re would lose eight digits to cancellation.
    constexpr R expansion_ratio = -10000;
    if (xr / std::fabs(xi) < expansion_ratio) {
        // |z| and the half-angle cosine and sine to first order in xi / xr.
        const R r = -xr * (R(1) + xi2 / (R(2) * xr2));
        const R rho = branch_sqrt(r);
        const R d = R(8) * xr2 + xi2;
        const R s = std::copysign(R(8) * xr2 / d, xi);
        const R c = std::fabs((xi2 - R(4) * xr2) * xi / (xr * d));
        return {rho * c, rho * s};
    }
    const R r = branch_sqrt(xr2 + xi2);
    const R im = branch_sqrt((r - xr) / R(2));
    return {branch_sqrt((r + xr) / R(2)), xi < R(0) ? -im : im};
}

}  // namespace tarven
