/*
 * Routes a backscatter request to one of four surface models and supplies the algebra they share.
 * An amplitude model builds W, through w_matrix or its own averaged products, and mueller_of_w
 * turns that into the real 4x4 result. Nothing is kept between calls except the constant
 * conversion matrices, built on first use.
 */
#include "ground/surface_models.hpp"

#include "polarimetry/polarimetry.hpp"

namespace tarven {

namespace {

// V and V^-1 of the conversion from W to a modified Mueller matrix.
struct ConversionMatrices {
    CMat4 v, v_inverse;
    // Sets the nonzero elements alone, so CMat4 has to start out zeroed.
    ConversionMatrices() {
        const cfloat j(0.0f, 1.0f);
        v(1, 1) = 1.0f;
        v(2, 2) = 1.0f;
        v(3, 3) = 1.0f;
        v(3, 4) = 1.0f;
        v(4, 3) = -j;
        v(4, 4) = j;
        v_inverse(1, 1) = 1.0f;
        v_inverse(2, 2) = 1.0f;
        v_inverse(3, 3) = 0.5f;
        v_inverse(3, 4) = 0.5f * j;
        v_inverse(4, 3) = 0.5f;
        v_inverse(4, 4) = -0.5f * j;
    }
};

}  // namespace

CMat4 w_matrix(const CMat2& f, float factor) {
    return w_of([&](int p, int q, int p2, int q2) { return factor * f(p, q) * std::conj(f(p2, q2)); });
}

Mat4 mueller_of_w(const CMat4& w) {
    static const ConversionMatrices conversion;
    const CMat4 vwv = cmatmult2(cmatmult2(conversion.v, w), conversion.v_inverse);
    Mat4 m;
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) m(i, j) = vwv(i, j).real();
    return m;
}

Mat4 rough_surface_backscatter(int code, cfloat eps_rel, float wavelength, const BackscatterGeometry& g,
                               const SurfaceStatistics& stats, Console& console) {
    // Slope, height and correlation length are not interchangeable: geometrical optics takes just
    // m, the empirical model just s.
    switch (code) {
        case geometrical_optics: return geometrical_optics_backscatter(eps_rel, wavelength, g, stats.m);
        case physical_optics:
            return physical_optics_backscatter(eps_rel, wavelength, g, stats.s, stats.ls, console);
        case small_perturbation:
            return small_perturbation_backscatter(eps_rel, wavelength, g, stats.s, stats.ls);
        case empirical_model: return empirical_backscatter(eps_rel, wavelength, g, stats.s);
        default: console.line("IMPROPER MODEL TYPE"); return Mat4{};
    }
}

ScatteringVector scattering_vector(float wavelength, const BackscatterGeometry& g) {
    const float k1 = 2.0f * pi / wavelength;
    const auto [si, ci, ss, cs] = polar_trig(g);
    // In backscatter, (pi - theta, 0) to (theta, pi), this gives qx = 2 k1 sin(theta), qy near 0
    // and qz = -2 k1 cos(theta).
    return {k1, k1 * (si * fcos(g.phi) - ss * fcos(g.phs)), k1 * (si * fsin(g.phi) - ss * fsin(g.phs)),
            k1 * (ci - cs)};
}

}  // namespace tarven
