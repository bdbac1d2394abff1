#pragma once
// Direct backscatter of a rough ground surface: geometrical optics, physical optics, small
// perturbation and an empirical model, and the conversion they share from the matrix W of
// products of scattering amplitudes to a modified Mueller matrix.
//
// Angles are in radians, lengths in metres. A direction is (polar angle from the upward
// vertical, azimuth); in backscatter the incident wave travels along (pi - theta, 0) and the
// scattered wave along (theta, pi). Amplitudes f(p, q) have p the scattered and q the
// incident polarisation, 1 vertical, 2 horizontal. The 4x4 results are in units of the
// backscattering coefficient divided by 4 pi, before the basis flip of the scattered wave
// (flip_stokes), which the caller applies.
//
// All functions are pure; physical optics also writes a console line when its series is cut
// short.
#include <string_view>

#include "common/console.hpp"
#include "common/farray.hpp"
#include "common/matrix_types.hpp"

namespace tarven {

struct SurfaceStatistics {
    float s;   // rms height (m)
    float ls;  // correlation length (m)
    float m;   // rms slope
};

struct BackscatterGeometry {
    float thi, phi;  // incident direction
    float ths, phs;  // scattered direction
};

// Sines and cosines of the incident and scattered polar angles, as every model forms them.
struct PolarTrig {
    float si, ci, ss, cs;
};
inline PolarTrig polar_trig(const BackscatterGeometry& g) {
    return {fsin(g.thi), fcos(g.thi), fsin(g.ths), fcos(g.ths)};
}

// Model codes of `rough_surface_backscatter` (0, specular reflection only, is decided by the caller).
inline constexpr int geometrical_optics = 1, physical_optics = 2, small_perturbation = 3, empirical_model = 4;

// The surface models by code, the one table that the readers' checks, the output files' banner
// and the Python deck read.
struct SurfaceModel {
    int code;
    std::string_view key;    // the Python deck's name
    std::string_view name;   // in messages
    std::string_view label;  // in the family banner of the output files
};
inline constexpr SurfaceModel surface_models[] = {
    {0, "specular", "specular", "Specular"},
    {geometrical_optics, "geometrical_optics", "geometrical optics", "Geometrical Optics"},
    {physical_optics, "physical_optics", "physical optics", "Physical Optics"},
    {small_perturbation, "small_perturbation", "small perturbation", "Small Perturbation"},
    {empirical_model, "empirical", "empirical", "Orvan Empirical"},
};

// The model of a code; null for a code that names none.
constexpr const SurfaceModel* surface_model_of(int code) {
    for (const SurfaceModel& m : surface_models) {
        if (m.code == code) return &m;
    }
    return nullptr;
}

// Whether a surface model code names a model. A run with any other code stops when it writes
// its first family, with the console line below.
constexpr bool surface_model_known(int code) { return surface_model_of(code) != nullptr; }
inline constexpr std::string_view invalid_surface_model_line =
    " ERROR -- Invalid surface model (in write_data)";

// Backscatter matrix of rough-surface model `code`. Any other code writes the console line
// "IMPROPER MODEL TYPE" and returns a zero matrix.
Mat4 rough_surface_backscatter(int code, cfloat eps_rel, float wavelength, const BackscatterGeometry& g,
                               const SurfaceStatistics& stats, Console& console);

// --- The W convention --------------------------------------------------------------------
// Row r of W stands for the polarisation pair (p, p') of the scattered wave, column c for the
// pair (q, q') of the incident wave, both in the pair order 1 = (1,1), 2 = (2,2), 3 = (2,1),
// 4 = (1,2); W(r, c) is the (averaged) product f(p, q) conj(f(p', q')).
struct PolarisationPair {
    int first, second;
};
constexpr PolarisationPair w_pair(int r) {
    constexpr PolarisationPair pairs[4] = {{1, 1}, {2, 2}, {2, 1}, {1, 2}};
    return pairs[r - 1];
}

// W(r, c) = element(p, q, p', q') for the pairs (p, p') of row r and (q, q') of column c.
template <class Element>
CMat4 w_of(const Element& element) {
    CMat4 w;
    for (int c = 1; c <= 4; ++c) {
        const auto [q, q2] = w_pair(c);
        for (int r = 1; r <= 4; ++r) {
            const auto [p, p2] = w_pair(r);
            w(r, c) = element(p, q, p2, q2);
        }
    }
    return w;
}

// W(r, c) = factor * f(p, q) * conj(f(p', q')).
CMat4 w_matrix(const CMat2& f, float factor);

// M = Re(V W V^-1). V maps the coherency vector (E_v E_v*, E_h E_h*, E_h E_v*, E_v E_h*) to
// (|E_v|^2, |E_h|^2, 2 Re(E_v E_h*), -2 Im(E_v E_h*)): for W = w_matrix(f, 1) the result is
// the modified Mueller matrix of conj(f), which is that of f with the sign of the fourth
// Stokes element reversed, the form that matches the models' conjugate-form permittivity.
Mat4 mueller_of_w(const CMat4& w);

// Wavenumber k1 = 2 pi / wavelength and the scattering vector k1 (k_i - k_s) of a geometry.
struct ScatteringVector {
    float k1, qx, qy, qz;
};
ScatteringVector scattering_vector(float wavelength, const BackscatterGeometry& g);

// --- Geometrical optics ------------------------------------------------------------------
// Kirchhoff scattering in the stationary-phase limit with a Gaussian slope density of rms
// slope m. A surface without slopes (m = 0) has no incoherent backscatter: zero matrix.
Mat4 geometrical_optics_backscatter(cfloat eps_rel, float wavelength, const BackscatterGeometry& g, float m);

struct PolarisationDots {
    float vins, vsni, hins, hsni;
};
PolarisationDots polarisation_dots(const BackscatterGeometry& g);

// Local Fresnel coefficients at the specular points; in backscatter the local incidence is
// normal, which is the only case the models use.
struct LocalFresnel {
    cfloat rper, rpar;
};
LocalFresnel local_fresnel(float k1, cfloat k2);

// Gaussian density of the surface slopes (hxs, hys) for rms slope m.
float slope_density(float hxs, float hys, float m);

// --- Empirical model ---------------------------------------------------------------------
// Semi-empirical co- and cross-polarised backscatter from ks and the Fresnel reflectivities.
Mat4 empirical_backscatter(cfloat eps_rel, float wavelength, const BackscatterGeometry& g, float s);

// --- Physical optics ---------------------------------------------------------------------
// Kirchhoff (scalar approximation) with a Gaussian height correlation, to first order in the
// slopes. When the series in (qz s)^2 has not converged after 100 terms it writes the console
// line "Not enough terms in SUM for IN" and goes on with the terms summed so far.
Mat4 physical_optics_backscatter(cfloat eps_rel, float wavelength, const BackscatterGeometry& g, float s,
                                 float ls, Console& console);

// Zero-order (a) and slope (b for x, c for y) coefficients of the scattered amplitude.
struct PoCoefficients {
    CMat2 apq, bpq, cpq;
};
PoCoefficients physical_optics_coefficients(float k1, cfloat k2, const BackscatterGeometry& g);

// sum over n >= 1 of (qz s)^(2n) / n! * exp(-(qt ls)^2 / (4 n)) / n in single precision,
// ended once a term adds less than 1e-6 of the sum, or cut off after 100 terms.
struct PoSeries {
    float sum;
    bool converged;  // false: cut off after 100 terms
};
PoSeries po_series(float qz, float s, float qt, float ls);

// Non-slope (`in`) and slope (`is`) intensities, with the factor pi ls^2 exp(-(qz s)^2). When
// the single-precision series overflows or that factor leaves the normal range, the series is
// evaluated with the factor inside it, in double precision, under the same stopping rule.
// Element (p, q, p', q') belongs to the product of amplitude (p, q) with the conjugate of
// amplitude (p', q').
using PoIntensity = FArray4<cfloat, 2, 2, 2, 2>;
struct PoIntensities {
    PoIntensity in, is;
    bool converged;
};
PoIntensities physical_optics_intensities(const PoCoefficients& coef, float qx, float qy, float qz, float qt,
                                          float s, float ls);

// --- Small perturbation ------------------------------------------------------------------
// First-order perturbation theory with a Gaussian height correlation.
Mat4 small_perturbation_backscatter(cfloat eps_rel, float wavelength, const BackscatterGeometry& g, float s,
                                    float ls);

struct SpCoefficients {
    CMat2 fpq;   // polarisation factors
    float wcor;  // roughness spectrum at the difference of the horizontal wave vectors
};
SpCoefficients small_perturbation_coefficients(float k1, cfloat k2, const BackscatterGeometry& g, float ls,
                                               float s);

// Gaussian roughness spectrum of correlation length l and rms height s.
float gaussian_roughness_spectrum(float kx, float ky, float kxi, float kyi, float l, float s);

}  // namespace tarven
