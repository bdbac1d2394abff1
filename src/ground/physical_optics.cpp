// Physical optics: the Kirchhoff amplitude in the scalar approximation, expanded to first
// order in the surface slopes, for a surface with a Gaussian height correlation. The
// incoherent intensity is a power series in (qz s)^2.
#include <algorithm>
#include <cmath>

#include "ground/surface_models.hpp"

namespace tarven {

namespace {

constexpr int max_terms = 100;
constexpr float relative_precision = 1.0e-6f;

template <class T>
struct SeriesSum {
    T sum;
    bool converged;  // false: cut off after max_terms terms
};

// term(1) + term(2) + ... summed in precision T, each term formed once and in order. A term is
// negligible when it is at most relative_precision times the sum before it. The first negligible
// term after one that is not ends the series, so that leading terms that are still negligible
// (small roughness, large qt ls) do not end it; a series whose terms are all negligible (s = 0)
// has converged.
template <class T, class Term>
SeriesSum<T> sum_until_negligible(const Term& term) {
    T sum = 0;
    bool test = false;
    for (int n = 1; n <= max_terms; ++n) {
        const T chk = std::fabs(sum);
        const T add = term(n);
        sum = sum + add;
        if (std::fabs(add) <= relative_precision * chk) {
            if (test) return {sum, true};
        } else {
            test = true;
            if (n == max_terms) return {sum, false};
        }
    }
    return {sum, true};
}

// The series of po_series with every term multiplied by exp(-(qz s)^2), for rough surfaces,
// where the single-precision terms (qz s)^(2n) / n! overflow (from (qz s)^2 near 90) or
// exp(-(qz s)^2) leaves the normal range (from 87). Double precision with the terms taken
// relative to the largest of the first 100, so that neither the sum nor the stopping rule
// depends on the range of the numbers; the scale is applied at the end.
PoSeries weighted_series(float qz, float s, float qt, float ls) {
    const double qzs = static_cast<double>(qz) * static_cast<double>(s);
    const double qtl = static_cast<double>(qt) * static_cast<double>(ls);
    const double x = qzs * qzs, y = qtl * qtl;
    const double log_x = std::log(x);
    // log_terms[n] = log of (qz s)^(2n) / n! * exp(-(qt ls)^2 / (4 n)) / n
    double log_terms[max_terms + 1];
    double log_power = 0.0, largest = -HUGE_VAL;
    for (int n = 1; n <= max_terms; ++n) {
        log_power += log_x - std::log(static_cast<double>(n));
        log_terms[n] = log_power - y / (4.0 * n) - std::log(static_cast<double>(n));
        largest = std::max(largest, log_terms[n]);
    }
    if (largest == -HUGE_VAL) return {0.0f, true};  // no roughness: every term is zero
    const auto scaled = [&](double relative_sum) {
        return static_cast<float>(relative_sum * std::exp(largest - x));
    };
    const SeriesSum<double> r =
        sum_until_negligible<double>([&](int n) { return std::exp(log_terms[n] - largest); });
    return {scaled(r.sum), r.converged};
}

}  // namespace

PoCoefficients physical_optics_coefficients(float k1, cfloat k2, const BackscatterGeometry& g) {
    const auto [si, ci, ss, cs] = polar_trig(g);

    // Fresnel coefficients of the mean plane; cos(thi) < 0 for the downward incident wave.
    const cfloat stht = cdiv(cfloat(k1 * si), k2);
    const cfloat ctht = fcsqrt(1.0f - stht * stht);
    const cfloat rper0 = cdiv(k1 * ci + k2 * ctht, k1 * ci - k2 * ctht);
    const cfloat rpar0 = cdiv(k2 * ci + k1 * ctht, k2 * ci - k1 * ctht);

    // The Kirchhoff amplitude in the scalar approximation, to first order in the slopes (zx, zy):
    //   f_pq = a_pq + b_pq zx + c_pq zy, with, for the azimuth difference d = phs - phi,
    //   a_vv = R_par (cos thi - cos ths) cos d      a_vh = -R_per (1 - cos thi cos ths) sin d
    //   a_hv = R_par (1 - cos thi cos ths) sin d    a_hh =  R_per (cos thi - cos ths) cos d
    //   (b, c)_pq = (cos phi, sin phi) z_pq, z_vv = R_par (sin ths - sin thi cos d),
    //   z_vh = -R_per sin thi cos ths sin d, z_hv = R_par sin thi cos ths sin d,
    //   z_hh = R_per (sin ths - sin thi cos d)
    // with the Fresnel coefficients R of the mean plane (Microwave Remote Sensing: Active and
    // Passive, vol. II, Addison-Wesley, 1982, ch. 12; Microwave Scattering and Emission Models and
    // Their Applications, Artech House, 1994).
    const float d = g.phs - g.phi;
    const float cd = fcos(d), sd = fsin(d);
    const float cos_difference = ci - cs;
    const float one_minus_cos_product = 1.0f - ci * cs;
    const float sin_difference = ss - si * cd;

    PoCoefficients coef;
    coef.apq(1, 1) = rpar0 * cos_difference * cd;
    coef.apq(1, 2) = -rper0 * one_minus_cos_product * sd;
    coef.apq(2, 1) = rpar0 * one_minus_cos_product * sd;
    coef.apq(2, 2) = rper0 * cos_difference * cd;

    CMat2 z;
    z(1, 1) = rpar0 * sin_difference;
    z(1, 2) = -sd * rper0 * si * cs;
    z(2, 1) = sd * rpar0 * si * cs;
    z(2, 2) = rper0 * sin_difference;
    const float cphi = fcos(g.phi), sphi = fsin(g.phi);
    for (int q = 1; q <= 2; ++q)
        for (int p = 1; p <= 2; ++p) {
            coef.bpq(p, q) = z(p, q) * cphi;
            coef.cpq(p, q) = z(p, q) * sphi;
        }
    return coef;
}

PoSeries po_series(float qz, float s, float qt, float ls) {
    const float qzs = qz * s, qtl = qt * ls;
    float power = 1.0f;  // (qz s)^(2n) / n!
    const SeriesSum<float> r = sum_until_negligible<float>([&](int n) {
        power = qzs * qzs * power / static_cast<float>(n);
        const float xint = fexp(-(qtl * qtl) / static_cast<float>(4 * n)) / static_cast<float>(n);
        return power * xint;
    });
    return {r.sum, r.converged};
}

// For a Gaussian height correlation, <f f*> = pi l^2 exp(-(qz s)^2) sum_n (qz s)^(2n) / n!
// exp(-(qt l)^2 / (4 n)) / n times (a a* for the zero-order part, and for the slope part
// -(qx / qz) (b a* + a b*) - (qy / qz) (c a* + a c*)).
PoIntensities physical_optics_intensities(const PoCoefficients& coef, float qx, float qy, float qz, float qt,
                                          float s, float ls) {
    PoSeries series = po_series(qz, s, qt, ls);
    const float qzs = qz * s;
    float tn = pi * (ls * ls) * fexp(-(qzs * qzs));
    // Rough surfaces: move the factor exp(-(qz s)^2) from tn into the series.
    if (!std::isfinite(series.sum) || (series.sum != 0.0f && !std::isnormal(tn))) {
        series = weighted_series(qz, s, qt, ls);
        tn = pi * (ls * ls);
    }
    const float sum = series.sum;
    const float ts = -tn / qz;
    const float sumn = tn * sum;
    const float sumsx = ts * qx * sum;
    const float sumsy = ts * qy * sum;

    const CMat2& a = coef.apq;
    const CMat2& b = coef.bpq;
    const CMat2& c = coef.cpq;
    PoIntensities out;
    out.converged = series.converged;
    for (int q2 = 1; q2 <= 2; ++q2)
        for (int p2 = 1; p2 <= 2; ++p2)
            for (int q = 1; q <= 2; ++q)
                for (int p = 1; p <= 2; ++p) {
                    const cfloat a_conj = std::conj(a(p2, q2));
                    out.in(p, q, p2, q2) = sumn * a(p, q) * a_conj;
                    out.is(p, q, p2, q2) = sumsx * (b(p, q) * a_conj + a(p, q) * std::conj(b(p2, q2))) +
                                           sumsy * (c(p, q) * a_conj + a(p, q) * std::conj(c(p2, q2)));
                }
    return out;
}

Mat4 physical_optics_backscatter(cfloat eps_rel, float wavelength, const BackscatterGeometry& g, float s,
                                 float ls, Console& console) {
    const auto [k1, qx, qy, qz] = scattering_vector(wavelength, g);
    const cfloat k2 = k1 * fcsqrt(eps_rel);
    const float qt = fsqrt(qx * qx + qy * qy);

    const PoCoefficients coef = physical_optics_coefficients(k1, k2, g);
    const PoIntensities inis = physical_optics_intensities(coef, qx, qy, qz, qt, s, ls);
    // The run is a batch run: report the cut-off series and go on with its partial sum.
    if (!inis.converged) console.series_line(Series::physical_optics, "Not enough terms in SUM for IN");

    const float c0 = k1 * k1 / (16.0f * (pi * pi));
    const auto element = [&](int p, int q, int p2, int q2) {
        return c0 * (inis.in(p, q, p2, q2) + inis.is(p, q, p2, q2));
    };
    return mueller_of_w(w_of(element));
}

}  // namespace tarven
