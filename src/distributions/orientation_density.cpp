#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

#include "common/numbers.hpp"
#include "common/stop.hpp"
#include "distributions/orientation.hpp"

namespace tarven {

namespace {

constexpr float half_pi = pi / 2.0f;  // 1.5707964f, compared exactly with grid angles

// x^n for 1 <= n <= 20, as single-precision products along one fixed addition chain
// (x^9 = x^6 * x^3, x^16 = x^8 * x^8, x^20 = x^10 * x^10, ...).
constexpr std::array<int, 21> power_chain = {0, 1, 1,  2, 2, 3, 3,  4, 4,  6, 5,
                                             6, 6, 10, 7, 9, 8, 16, 9, 16, 10};

float ipow(float x, int n) {
    std::array<float, power_chain.size()> p{};
    p[1] = x;
    for (std::size_t k = 2; k <= static_cast<std::size_t>(n); ++k) {
        const auto first = static_cast<std::size_t>(power_chain[k]);
        p[k] = p[first] * p[k - first];
    }
    return p[static_cast<std::size_t>(n)];
}

bool in_open_quadrant(float theta) { return theta > 0.0f && theta < half_pi; }

// interior * sin^n(theta) on (0, pi/2); at_half_pi * sin^n(theta) at pi/2 exactly.
float sine_power(float interior, float at_half_pi, int n, float theta) {
    if (!(theta > 0.0f && theta <= half_pi)) return 0.0f;
    return (theta == half_pi ? at_half_pi : interior) * ipow(fsin(theta), n);
}

// A peak away from the vertical: factor * (|sin(theta + offset)|^n + |sin(pi - theta + offset)|^n)
// on (0, pi/2], the full formula at pi/2.
float mirrored_sine(float factor, float offset, int n, float theta) {
    if (!(theta > 0.0f && theta <= half_pi)) return 0.0f;
    return factor *
           (ipow(std::fabs(fsin(theta + offset)), n) + ipow(std::fabs(fsin(pi - theta + offset)), n));
}

std::optional<float> branch_density(int code, float theta) {
    switch (code) {
        case 1: return sine_power(1.0f, 0.5f, 1, theta);
        case 2: return in_open_quadrant(theta) ? 16.0f / (3.0f * pi) * ipow(fsin(2.0f * theta), 4) : 0.0f;
        case 3: return sine_power(4.0f / pi, 2.0f / pi, 2, theta);
        case 4: return sine_power(1.5f, 0.75f, 3, theta);
        case 5: return sine_power(1.697653f, 0.848826f, 4, theta);
        case 6: return sine_power(1.875f, 0.9375f, 5, theta);
        case 7: return sine_power(6.4f / pi, 3.2f / pi, 6, theta);
        case 8: return sine_power(2.187499f, 1.09375f, 7, theta);
        case 9: return sine_power(2.32821f, 1.164105f, 8, theta);
        case 10: return sine_power(2.460938f, 1.230469f, 9, theta);
        case 11: return mirrored_sine(1.23046f, -(pi / 6.0f), 9, theta);
        case 12: return mirrored_sine(1.23f, pi / 3.0f, 9, theta);
        case 13: return sine_power(3.61311f, 1.80656f, 20, theta);
        case 14: return mirrored_sine(1.80656f, pi / 6.0f, 20, theta);
        case 17: return mirrored_sine(1.62088f, 64.0f * pi / 180.0f, 16, theta);
        case 18: return mirrored_sine(1.1641f, 41.0f * pi / 180.0f, 8, theta);
        default: return std::nullopt;
    }
}

// Needle code 17, near vertical: 3.24176 |cos(theta)|^16 on (0, pi/2), half at 0 exactly.
float needle_near_vertical(float theta) {
    if (!(theta >= 0.0f && theta < half_pi)) return 0.0f;
    return (theta == 0.0f ? 1.62088f : 3.24176f) * ipow(std::fabs(fcos(theta)), 16);
}

constexpr float leaf_tol = 8.727e-7f;
constexpr float leaf_upper = half_pi - leaf_tol;

struct BetaParameters {
    float mu, nu;
};

// Leaf codes 2 to 7: planophile, erectophile, plagiophile, extremophile, uniform, spherical.
std::optional<BetaParameters> leaf_beta_parameters(int code) {
    switch (code) {
        case 2: return BetaParameters{1.172f, 2.77f};
        case 3: return BetaParameters{2.77f, 1.172f};
        case 4: return BetaParameters{3.326f, 3.326f};
        case 5: return BetaParameters{0.433f, 0.433f};
        case 6: return BetaParameters{1.0f, 1.0f};
        case 7: return BetaParameters{1.93f, 1.101f};
        default: return std::nullopt;
    }
}

std::optional<float> leaf_density(int code, float theta) {
    if (code == 1) {
        if (theta < half_pi) return fsin(theta);
        return theta == half_pi ? 0.5f : 0.0f;
    }
    const std::optional<BetaParameters> beta = leaf_beta_parameters(code);
    if (!beta) return std::nullopt;
    if (theta <= leaf_tol || theta >= leaf_upper) return 0.0f;
    return leaf_beta_dist(beta->mu, beta->nu, theta);
}

// interior * |cos(theta)|^n on (0, pi/2), at_zero * |cos(theta)|^n at 0 exactly; the power in
// double.
float cosine_power(float at_zero, float interior, int n, float theta) {
    if (!(theta >= 0.0f && theta < half_pi)) return 0.0f;
    return (theta == 0.0f ? at_zero : interior) * fpow(std::fabs(fcos(theta)), static_cast<float>(n));
}

// 8 exp(-8 theta) on (0, pi/2), half of it (4) at 0 exactly.
float exponential_tilt(float theta) {
    if (!(theta >= 0.0f && theta < half_pi)) return 0.0f;
    return theta == 0.0f ? 4.0f : 8.0f * fexp(-8.0f * theta);
}

std::optional<float> trunk_density(int code, float theta) {
    switch (code) {
        // Vertical: 11.4592 is the reciprocal of the 5-degree step of the trunk grid's single
        // vertical point, so density x step is 1 there.
        case 1: return theta == 0.0f ? 11.4592f : 0.0f;
        case 2: return cosine_power(1.1641f, 2.32821f, 8, theta);
        case 3: return cosine_power(1.01859f, 2.03718f, 6, theta);
        // Half the formula at 0, the end cell of the grid, as for codes 2 and 3: the full 8 there
        // would give the trunk grid's weights a sum of 1.39.
        case 4: return exponential_tilt(theta);
        default: return std::nullopt;
    }
}

// The density of a code of the family, or none for a code without a formula.
std::optional<float> density(OrientationFamily family, int code, float theta) {
    switch (family) {
        case OrientationFamily::branch: return branch_density(code, theta);
        case OrientationFamily::needle:
            if (code == 17) return needle_near_vertical(theta);
            if (code >= 1 && code <= 14) return branch_density(code, theta);
            return std::nullopt;
        case OrientationFamily::leaf: return leaf_density(code, theta);
        case OrientationFamily::trunk: return trunk_density(code, theta);
    }
    return std::nullopt;
}

}  // namespace

bool orientation_code_valid(OrientationFamily family, int code) {
    return density(family, code, half_pi).has_value();
}

Stop invalid_orientation_code_stop(OrientationFamily family) {
    switch (family) {
        case OrientationFamily::branch: return error_stop(110);
        case OrientationFamily::needle:
            return console_line_stop(" *** Bad value for needle pdf function ***");
        case OrientationFamily::leaf: return error_stop(111);
        case OrientationFamily::trunk: break;
    }
    return console_line_stop("IMPROPER TRUNK LAYER PDF");
}

float orientation_density(OrientationFamily family, int code, float theta) {
    if (const std::optional<float> p = density(family, code, theta)) return *p;
    throw invalid_orientation_code_stop(family);
}

float leaf_beta_dist(float mu, float nu, float theta) {
    const float t = theta / half_pi;
    const float b = fexp(gammln(mu + nu) - gammln(mu) - gammln(nu));
    return fpow(t, mu - 1.0f) * b * 0.63661975f * fpow(1.0f - t, nu - 1.0f);
}

float gammln(float x) {
    constexpr double cof[6] = {76.18009173,  -86.50532033,  24.01409822,
                               -1.231739516, 0.00120858003, -5.36382e-6};
    double y = static_cast<double>(x) - 1.0;
    double tmp = y + 5.5;
    tmp = (y + 0.5) * std::log(tmp) - tmp;
    double ser = 1.0;
    for (const double c : cof) {
        y += 1.0;
        ser += c / y;
    }
    return static_cast<float>(tmp + std::log(2.50662827465 * ser));
}

}  // namespace tarven
