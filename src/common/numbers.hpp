#pragma once
// Numerical conventions: stored values are single precision; library functions are
// evaluated in double precision and rounded to single precision.
#include <cmath>
#include <complex>

namespace tarven {

using cfloat = std::complex<float>;

inline constexpr float pi = 3.1415927f;
// pi in double precision, for the infinite-cylinder series and its Bessel generators, which
// work in double precision throughout.
inline constexpr double pi_double = 3.141592653589793;
// pi in the precision of a real type R: pi_double in double precision, for the series and Bessel
// generators that the tests also run in long double.
template <class R>
inline constexpr R pi_in = static_cast<R>(3.14159265358979323846264338327950288L);
static_assert(pi_in<double> == pi_double);
inline constexpr float speed_of_light = 2.9979e8f;  // m/s, the single-precision value 299790016

inline float fsin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
inline float fcos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
inline float ftan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
inline float fexp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
inline float flog(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }
inline float flog10(float x) { return static_cast<float>(std::log10(static_cast<double>(x))); }
inline float fsqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
inline float fpow(float x, float y) {
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}
inline float fatan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
inline float fatan2(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float facos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }

// Neither infinite nor NaN; a complex number when both its parts are.
inline bool finite(float v) { return std::isfinite(v); }
inline bool finite(cfloat z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// sin x / x, and 1 over the flat zone |x| <= flat. The zone holds at least x = 0, where the
// quotient is 0/0; a model may widen it to where it takes its factor as exactly 1. With
// `nan_is_flat` an x that is not a number (a mismatch 0 x inf after an overflow) also gives 1.
inline float fsinc(float x, float flat, bool nan_is_flat = false) {
    const bool in_flat_zone = nan_is_flat ? !(std::fabs(x) > flat) : std::fabs(x) <= flat;
    return in_flat_zone ? 1.0f : fsin(x) / x;
}

}  // namespace tarven

namespace tarven {

// Complex quotient by the scaled-denominator method: numerator and denominator
// are first divided by the denominator's component of larger magnitude.
inline cfloat cdiv(cfloat a, cfloat b) {
    const float c = b.real(), d = b.imag();
    if (std::fabs(c) >= std::fabs(d)) {
        const float ratio = d / c;
        const float denominator = c + d * ratio;
        return {(a.real() + a.imag() * ratio) / denominator, (a.imag() - a.real() * ratio) / denominator};
    }
    const float ratio = c / d;
    const float denominator = c * ratio + d;
    return {(a.real() * ratio + a.imag()) / denominator, (a.imag() * ratio - a.real()) / denominator};
}

// Modulus, exponential and principal square root, evaluated in double precision and
// rounded to single precision.
inline float fcabs(cfloat z) {
    return static_cast<float>(std::abs(std::complex<double>(z.real(), z.imag())));
}
// Squared modulus, formed as the modulus rounded to single precision, squared.
inline float fcabs2(cfloat z) {
    const float modulus = fcabs(z);
    return modulus * modulus;
}
inline cfloat fcexp(cfloat z) {
    const std::complex<double> e = std::exp(std::complex<double>(z.real(), z.imag()));
    return {static_cast<float>(e.real()), static_cast<float>(e.imag())};
}
inline cfloat fcsqrt(cfloat z) {
    const std::complex<double> r = std::sqrt(std::complex<double>(z.real(), z.imag()));
    return {static_cast<float>(r.real()), static_cast<float>(r.imag())};
}

}  // namespace tarven
