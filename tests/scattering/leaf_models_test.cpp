// Leaf models, and the conformance tests shared by the three closed-form crown particle models
// (physical-optics leaf, Rayleigh disc, Rayleigh needle): invariances, the zero limits, finite
// values over the orientation grids, and the two Rayleigh models against the dipole of a
// dielectric spheroid. Expectations are built in double precision from the physics, in the
// system's polarisation convention: k = (sin t cos p, sin t sin p, cos t),
// v = (cos t cos p, cos t sin p, -sin t), h = (-sin p, cos p, 0).
#include "scattering/leaf_models.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string>

#include "scattering/needle_rayleigh.hpp"

namespace tarven {
namespace {

using cdouble = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// ---- Reference geometry in double precision ------------------------------------------------

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dotd(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec crossd(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(Vec a) { return std::sqrt(dotd(a, a)); }

struct Dir {
    float theta, phi;
};
Vec k_of(Dir d) {
    const double t = d.theta, p = d.phi;
    return {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
}
Vec v_of(Dir d) {
    const double t = d.theta, p = d.phi;
    return {std::cos(t) * std::cos(p), std::cos(t) * std::sin(p), -std::sin(t)};
}
Vec h_of(Dir d) {
    const double p = d.phi;
    return {-std::sin(p), std::cos(p), 0.0};
}

// Polarisation vectors of S(row, col): scattered p (row 1 v, 2 h), incident q (col 1 v, 2 h).
Vec pol(Dir d, int index) { return index == 1 ? v_of(d) : h_of(d); }

struct Geometry {
    Dir in, out, axis;  // incident and scattered propagation directions, particle normal or axis
};

// A reference amplitude matrix, S(row, col) at s[row][col] (1-based).
struct RefS {
    cdouble s[3][3] = {};
    double largest() const {
        double m = 0.0;
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 2; ++c) m = std::max(m, std::abs(s[r][c]));
        return m;
    }
};

cdouble widened(cfloat z) { return {z.real(), z.imag()}; }

// Largest element modulus; NaN if any element is not finite, so that comparisons fail.
double largest(const CMat2& s) {
    double m = 0.0;
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c <= 2; ++c) {
            const double modulus = std::abs(widened(s(r, c)));
            if (!std::isfinite(modulus)) return std::nan("");
            m = std::max(m, modulus);
        }
    }
    return m;
}

// Largest element difference relative to the largest element of b; NaN if either is not finite.
double relative_difference(const CMat2& a, const CMat2& b) {
    double d = 0.0;
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c) d = std::max(d, std::abs(widened(a(r, c)) - widened(b(r, c))));
    return d / largest(b) + 0.0 * largest(a);
}

// Each element within rel |want| + floor max|want|.
void expect_matrix_near(const CMat2& got, const RefS& want, double rel, double floor,
                        const std::string& what) {
    const double scale = want.largest();
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c <= 2; ++c) {
            const double error = std::abs(widened(got(r, c)) - want.s[r][c]);
            EXPECT_LE(error, rel * std::abs(want.s[r][c]) + floor * scale)
                << what << " S(" << r << "," << c << ") = " << got(r, c) << ", expected " << want.s[r][c];
        }
    }
}

Dir direction_of(Vec k, float phi_if_vertical) {
    const double theta = std::acos(std::clamp(k.z, -1.0, 1.0));
    const double phi = (k.x == 0.0 && k.y == 0.0) ? phi_if_vertical : std::atan2(k.y, k.x);
    return {static_cast<float>(theta), static_cast<float>(phi)};
}

// ---- Leaves for the physical-optics model ---------------------------------------------------

struct Leaf {
    double diameter_cm, thickness_cm, k0;
    cdouble eps;
    LeafData data() const {
        return {static_cast<float>(diameter_cm), static_cast<float>(thickness_cm), static_cast<float>(k0),
                cfloat(static_cast<float>(eps.real()), static_cast<float>(eps.imag()))};
    }
    double area() const { return kPi * std::pow(diameter_cm / 200.0, 2); }  // m^2, that of the disc
    double side() const { return std::sqrt(area()); }                       // of the square plate (m)
    // Normalised impedance of the sheet: its current is E_tangential / (R eta0), with the
    // sheet's conductance per square k0 tau (eps - 1) / (i eta0) from the polarisation current
    // of a layer of thickness tau.
    cdouble sheet_r() const { return cdouble(0.0, 1.0) / (k0 * (thickness_cm / 100.0) * (eps - 1.0)); }
};

// Large compared with the wavelength (lambda < 1.5 d), as the physical-optics model is used.
const Leaf kLeaves[] = {
    {5.0, 0.03, 209.4, {25.0, 8.0}},   // 10 GHz
    {8.0, 0.05, 104.7, {12.0, 4.0}},   // 5 GHz
    {3.0, 0.02, 335.0, {35.0, 15.0}},  // 16 GHz
};

LeafData with_thickness(const Leaf& leaf, double thickness_cm) {
    Leaf thin = leaf;
    thin.thickness_cm = thickness_cm;
    return thin.data();
}

CMat2 po(const LeafData& leaf, const Geometry& g) {
    return leaf_phys_optics_scat_mat(leaf, g.in.theta, g.in.phi, g.out.theta, g.out.phi, g.axis.theta,
                                     g.axis.phi);
}

// ---- Physical-optics leaf --------------------------------------------------------------------

// Specular reflection from a flat plate of area A: the physical-optics amplitude is
// i k0 A cos(theta) / (2 pi) times the plate's reflection coefficient of each principal
// polarisation, E perpendicular to the plane of incidence (TE) and in it (TM). For a resistive
// sheet (a shunt admittance 1/R on a line of wave impedance 1/cos theta for TE and cos theta for
// TM) Gamma_TE = 1 / (1 + 2R cos theta) and Gamma_TM = 1 / (1 + 2R / cos theta). The signs are
// those whose thin-sheet limit is the dipole of the sheet's tangential polarisation. With
// e_perp along k_i x n and e_par = e_perp x k for each wave:
//   S(p, q) = i k0 A cos(theta) / (2 pi) [Gamma_TE (p.e_perp)(q.e_perp) - Gamma_TM (p.e_par,s)(q.e_par,i)],
// which at normal incidence is i k0 A Gamma / (2 pi) (p . q): no cross-polarisation and
// |S_vv| = |S_hh| = k0 A |Gamma| / (2 pi).
TEST(LeafPhysOptics, SpecularReflectionIsThatOfAResistiveSheetPlate) {
    struct Case {
        Dir normal, in;
    };
    const float fpi = pi;
    const Case cases[] = {
        {{0.0f, 0.0f}, {fpi, 0.0f}},               // horizontal leaf, vertical backscatter
        {{0.7f, 2.0f}, {fpi - 0.7f, 2.0f + fpi}},  // tilted leaf, incidence along its normal
        {{2.5f, 4.0f}, {2.5f, 4.0f}},              // normal pointing away from the source
        {{0.0f, 0.0f}, {fpi - 0.6f, 0.0f}},        // horizontal leaf, specular at 0.6 rad
        {{0.0f, 1.0f}, {fpi - 1.2f, 2.5f}},        // ... at 1.2 rad
        {{0.9f, 0.4f}, {2.3f, 3.0f}},              // tilted leaves, oblique
        {{1.6f, 5.2f}, {0.8f, 0.1f}},
        {{2.2f, 1.3f}, {1.9f, 4.4f}},
    };
    for (const Leaf& leaf : kLeaves) {
        const cdouble r = leaf.sheet_r();
        for (const Case& c : cases) {
            const Vec n = k_of(c.normal), ki = k_of(c.in);
            const Vec ks = ki - (2.0 * dotd(ki, n)) * n;
            const Geometry g{c.in, direction_of(ks, c.in.phi + pi), c.normal};
            const double cos_local = std::fabs(dotd(ki, n));
            const cdouble amplitude = cdouble(0.0, 1.0) * leaf.k0 * leaf.area() * cos_local / (2.0 * kPi);
            const cdouble gamma_te = 1.0 / (1.0 + 2.0 * r * cos_local);
            const cdouble gamma_tm = 1.0 / (1.0 + 2.0 * r / cos_local);
            const Vec across = crossd(ki, n);
            RefS want;
            for (int row = 1; row <= 2; ++row) {
                for (int col = 1; col <= 2; ++col) {
                    const Vec p = pol(g.out, row), q = pol(g.in, col);
                    if (norm(across) < 1e-12) {
                        want.s[row][col] = amplitude * gamma_te * dotd(p, q);
                    } else {
                        const Vec e_perp = (1.0 / norm(across)) * across;
                        const Vec e_par_i = crossd(e_perp, ki), e_par_s = crossd(e_perp, ks);
                        want.s[row][col] = amplitude * (gamma_te * dotd(p, e_perp) * dotd(q, e_perp) -
                                                        gamma_tm * dotd(p, e_par_s) * dotd(q, e_par_i));
                    }
                }
            }
            expect_matrix_near(po(leaf.data(), g), want, 2e-5, 2e-6,
                               "leaf " + std::to_string(leaf.diameter_cm) + " normal " +
                                   std::to_string(c.normal.theta) + " in " + std::to_string(c.in.theta));
        }
    }
}

// A sheet thin enough that |2R| >> 1 reflects weakly and scatters as its tangential
// polarisation current: the dipole K (p_t . q_t), K = k0^2 A tau (eps - 1) / (4 pi),
// times the array factor of the square plate, whose sides lie along the normal's polar and
// azimuthal unit vectors: F = sinc(k0 a (k_i - k_s) . x / 2) sinc(k0 a (k_i - k_s) . y / 2).
// Any bistatic geometry; S is proportional to the thickness (two thicknesses, one expectation
// per unit thickness), with corrections of order 1 / |2R cos phi1|, below 3e-5 here.
TEST(LeafPhysOptics, ThinSheetScattersAsItsTangentialDipoleTimesThePlateArrayFactor) {
    const Geometry geometries[] = {
        {{2.4f, 0.3f}, {0.9f, 2.0f}, {0.5f, 1.2f}},
        {{1.2f, 0.0f}, {1.7f, 0.4f}, {2.0f, 3.5f}},
        {{2.8f, 1.0f}, {0.3f, 4.1f}, {0.4f, 0.2f}},
        {{2.4f, 0.0f}, {0.74159265f, pi}, {0.6f, 1.1f}},  // backscatter, cross-polarising
        {{2.0f, 0.0f}, {1.1f, 0.2f}, {0.0f, 0.0f}},       // horizontal leaf, near specular
    };
    for (const Leaf& leaf : kLeaves) {
        for (const double thickness_cm : {1e-7, 2e-7}) {
            const cdouble k_dipole =
                leaf.k0 * leaf.k0 * leaf.area() * (thickness_cm / 100.0) / (4.0 * kPi) * (leaf.eps - 1.0);
            for (const Geometry& g : geometries) {
                const Vec n = k_of(g.axis), x = v_of(g.axis), y = h_of(g.axis);
                const Vec delta = k_of(g.in) - k_of(g.out);
                const auto sinc = [](double u) { return u == 0.0 ? 1.0 : std::sin(u) / u; };
                const double f = sinc(leaf.k0 * leaf.side() * dotd(delta, x) / 2.0) *
                                 sinc(leaf.k0 * leaf.side() * dotd(delta, y) / 2.0);
                RefS want;
                for (int row = 1; row <= 2; ++row) {
                    for (int col = 1; col <= 2; ++col) {
                        const Vec p = pol(g.out, row), q = pol(g.in, col);
                        want.s[row][col] = k_dipole * f * (dotd(p, q) - dotd(p, n) * dotd(q, n));
                    }
                }
                expect_matrix_near(
                    po(with_thickness(leaf, thickness_cm), g), want, 0.0, 1e-4,
                    "leaf " + std::to_string(leaf.diameter_cm) + " tau " + std::to_string(thickness_cm));
            }
        }
    }
}

// Where the formulas divide by zero the model takes their limit: the value at the singular
// geometry lies on the smooth continuation of the neighbouring regular ones.
TEST(LeafPhysOptics, SingularGeometriesTakeTheLimitOfTheirNeighbours) {
    const float fpi = pi;
    for (const Leaf& leaf : kLeaves) {
        const LeafData data = leaf.data();
        // Backscatter off a leaf tilted by 0.4 rad, delta from its normal. Within 0.01 rad the
        // reflection terms take their limit form; the regular form is good to about 5e-4 just
        // outside.
        const auto near_normal = [&](float delta) {
            return po(data, {{fpi - 0.4f - delta, 0.7f + fpi}, {0.4f + delta, 0.7f}, {0.4f, 0.7f}});
        };
        const CMat2 at_normal = near_normal(0.0f);
        EXPECT_LT(relative_difference(at_normal, near_normal(1e-3f)), 1e-4);
        EXPECT_LT(relative_difference(at_normal, near_normal(0.02f)), 1e-2);
        EXPECT_LT(relative_difference(near_normal(0.0095f), near_normal(0.0105f)), 1e-3);

        // Incidence in the plane of the leaf: with theta_i = theta_j = pi/4 and opposite azimuths
        // cos phi1 rounds to exactly 0. The physical-optics plate seen edge on scatters nothing,
        // and nearby S vanishes in proportion to the angle to the plane.
        const auto edge_on = [&](float delta) {
            return po(data, {{0.25f * fpi + delta, 0.0f}, {2.0f, 1.0f}, {0.25f * fpi, fpi}});
        };
        const double scale =
            leaf.k0 * leaf.area() * std::abs(1.0 / (1.0 + 2.0 * leaf.sheet_r())) / (2.0 * kPi);
        EXPECT_LE(largest(edge_on(0.0f)), 1e-5 * scale);
        EXPECT_NEAR(largest(edge_on(1e-3f)) / largest(edge_on(1e-4f)), 10.0, 0.1);

        // Scattering horizontally at right angles to the normal's azimuth makes cos phi' = 0, and
        // so it rounds within 2.4e-4 rad of the horizontal: compare with the straight line through
        // two regular neighbours (second-order terms below 1e-4).
        const auto grazing_out = [&](float delta) {
            return po(data, {{2.2f, 0.3f}, {0.5f * fpi - delta, 0.5f * fpi + 1.1f}, {0.5f, 1.1f}});
        };
        const CMat2 s1 = grazing_out(1e-3f), s2 = grazing_out(2e-3f);
        for (const float delta : {0.0f, 2e-4f}) {
            CMat2 line;
            for (std::size_t e = 0; e < 4; ++e)
                line.data()[e] = s1.data()[e] + (delta - 1e-3f) / 1e-3f * (s2.data()[e] - s1.data()[e]);
            EXPECT_LT(relative_difference(grazing_out(delta), line), 2e-4) << "delta " << delta;
        }
    }
}

// ---- The three closed-form models together --------------------------------------------------

enum class Model { physical_optics_leaf, rayleigh_disc, rayleigh_needle };

struct Particle {
    Model model;
    float diameter_cm, size_cm;  // leaf thickness or needle length
    float k0;
    cfloat eps;
    const char* name;
};

CMat2 scatter(const Particle& p, const Geometry& g) {
    const float ti = g.in.theta, pi_ = g.in.phi, ts = g.out.theta, ps = g.out.phi;
    switch (p.model) {
        case Model::physical_optics_leaf:
            return leaf_phys_optics_scat_mat({p.diameter_cm, p.size_cm, p.k0, p.eps}, ti, pi_, ts, ps,
                                             g.axis.theta, g.axis.phi);
        case Model::rayleigh_disc:
            return leaf_rlgh_scat_mat({p.diameter_cm, p.size_cm, p.k0, p.eps}, ti, pi_, ts, ps, g.axis.theta,
                                      g.axis.phi);
        case Model::rayleigh_needle:
            return needle_rlgh_elpsd_scat_mat({p.diameter_cm, p.size_cm, p.k0, p.eps}, ti, pi_, ts, ps,
                                              g.axis.theta, g.axis.phi);
    }
    return {};
}

const Particle kParticles[] = {
    {Model::physical_optics_leaf, 5.0f, 0.03f, 209.4f, {25.0f, 8.0f}, "physical-optics leaf"},
    {Model::rayleigh_disc, 2.0f, 0.02f, 26.2f, {20.0f, 6.0f}, "Rayleigh disc"},
    {Model::rayleigh_needle, 0.1f, 2.0f, 26.2f, {30.0f, 10.0f}, "Rayleigh needle"},
};

const Geometry kGeometries[] = {
    {{2.4f, 0.0f}, {0.74159265f, 3.1415927f}, {0.6f, 1.1f}},  // backscatter
    {{2.0f, 0.3f}, {1.1f, 2.5f}, {1.3f, 4.0f}},               // bistatic
    {{0.9f, 5.0f}, {2.6f, 1.9f}, {2.7f, 0.4f}},
    {{2.2f, 0.0f}, {2.2f, 0.0f}, {0.35f, 2.8f}},  // forward
};

TEST(LeafAndNeedleModels, InvariantUnderAxisReversalAndACommonAzimuthShift) {
    for (const Particle& particle : kParticles) {
        for (const Geometry& g : kGeometries) {
            const CMat2 s = scatter(particle, g);
            ASSERT_GT(largest(s), 0.0) << particle.name;
            const Geometry reversed{g.in, g.out, {pi - g.axis.theta, g.axis.phi + pi}};
            EXPECT_LT(relative_difference(scatter(particle, reversed), s), 1e-4)
                << particle.name << " reversed";
            for (const float shift : {0.37f, 2.0f, -1.3f}) {
                const Geometry turned{{g.in.theta, g.in.phi + shift},
                                      {g.out.theta, g.out.phi + shift},
                                      {g.axis.theta, g.axis.phi + shift}};
                EXPECT_LT(relative_difference(scatter(particle, turned), s), 1e-4)
                    << particle.name << " shifted by " << shift;
            }
        }
    }
}

TEST(LeafAndNeedleModels, NoContrastOrNoVolumeScattersNothing) {
    for (const Particle& particle : kParticles) {
        Particle no_contrast = particle;
        no_contrast.eps = cfloat(1.0f, 0.0f);
        Particle no_volume = particle;
        (particle.model == Model::rayleigh_needle ? no_volume.diameter_cm : no_volume.size_cm) = 0.0f;
        for (const Geometry& g : kGeometries) {
            for (const Particle& p : {no_contrast, no_volume}) {
                const CMat2 s = scatter(p, g);
                for (int r = 1; r <= 2; ++r)
                    for (int c = 1; c <= 2; ++c) EXPECT_EQ(s(r, c), cfloat(0.0f)) << particle.name;
            }
        }
    }
}

// Edge directions (vertical, grazing, horizontal scattering) over the leaf orientation grid
// (normals 2.5 to 172.5 degrees by 5, azimuths 2.5 to 177.5 by 5) and the exact vertical and
// horizontal axes. Horizontal incidence is left out: no look angle below 90 degrees gives it.
TEST(LeafAndNeedleModels, FiniteForEveryDirectionOverTheOrientationGrid) {
    const float fpi = pi, deg = pi / 180.0f;
    const float incident_thetas[] = {0.0f, 1e-7f, 0.25f * fpi, 0.5f * fpi - 0.001f, fpi - 0.001f, fpi};
    const float scattered_thetas[] = {0.0f,       1e-7f,        0.25f * fpi, 0.5f * fpi - 0.001f,
                                      0.5f * fpi, fpi - 0.001f, fpi};
    const float azimuths[] = {0.0f, 0.5f * fpi, fpi, 4.0f};
    float axis_thetas[37] = {0.0f, 0.5f * fpi};
    for (int j = 0; j < 35; ++j) axis_thetas[j + 2] = (2.5f + 5.0f * static_cast<float>(j)) * deg;
    float axis_phis[37] = {0.0f};
    for (int j = 0; j < 36; ++j) axis_phis[j + 1] = (2.5f + 5.0f * static_cast<float>(j)) * deg;

    for (Particle particle : kParticles) {
        for (const cfloat eps : {particle.eps, cfloat(3.0f, 0.0f)}) {
            particle.eps = eps;
            long non_finite = 0;
            std::string first;
            for (const float ti : incident_thetas)
                for (const float pi_ : azimuths)
                    for (const float ts : scattered_thetas)
                        for (const float ps : azimuths)
                            for (const float tj : axis_thetas)
                                for (const float pj : axis_phis) {
                                    const CMat2 s = scatter(particle, {{ti, pi_}, {ts, ps}, {tj, pj}});
                                    for (int e = 0; e < 4; ++e) {
                                        const cfloat z = s.data()[e];
                                        if (std::isfinite(z.real()) && std::isfinite(z.imag())) continue;
                                        if (non_finite++ == 0)
                                            first = std::to_string(ti) + " " + std::to_string(pi_) + " " +
                                                    std::to_string(ts) + " " + std::to_string(ps) + " " +
                                                    std::to_string(tj) + " " + std::to_string(pj);
                                    }
                                }
            EXPECT_EQ(non_finite, 0) << particle.name << ", first at " << first;
        }
    }
}

// ---- The Rayleigh models against the dipole of a dielectric spheroid ------------------------

// Depolarisation factors of an ellipsoid with semi-axes s[0..2] from their definition
// L_j = (s1 s2 s3 / 2) integral_0^inf dt / ((t + s_j^2) sqrt((t + s1^2)(t + s2^2)(t + s3^2))),
// with t = exp(x) and the trapezoidal rule, which converges geometrically for this smooth
// integrand whose tails decay exponentially in x.
std::array<double, 3> depolarisation_factors(std::array<double, 3> s) {
    const double largest_axis = std::max({s[0], s[1], s[2]});
    for (double& axis : s) axis /= largest_axis;
    const double lo = 2.0 * std::log(std::min({s[0], s[1], s[2]})) - 50.0, hi = 50.0;
    const int n = 40000;
    const double step = (hi - lo) / n;
    std::array<double, 3> sum{};
    for (int m = 0; m <= n; ++m) {
        const double t = std::exp(lo + m * step);
        const double weight = (m == 0 || m == n ? 0.5 : 1.0) * step * t /
                              std::sqrt((t + s[0] * s[0]) * (t + s[1] * s[1]) * (t + s[2] * s[2]));
        for (int j = 0; j < 3; ++j) sum[static_cast<std::size_t>(j)] += weight / (t + s[j] * s[j]);
    }
    for (double& l : sum) l *= s[0] * s[1] * s[2] / 2.0;
    return sum;
}

// Low-frequency amplitude of a dielectric spheroid (axis z, semi-axes a across, c along):
// S(p, q) = (k0^2 / (4 pi)) V (eps - 1) sum_j (p . e_j)(q . e_j) / (1 + L_j (eps - 1)), where the
// two axes across the axis contribute p . q - (p . z)(q . z).
RefS spheroid_dipole(double a, double c, double volume, double k0, cdouble eps, const Geometry& g) {
    const std::array<double, 3> l = depolarisation_factors({a, a, c});
    EXPECT_NEAR(l[0] + l[1] + l[2], 1.0, 1e-10);
    const cdouble k = k0 * k0 / (4.0 * kPi) * volume * (eps - 1.0);
    const Vec z = k_of(g.axis);
    RefS s;
    for (int row = 1; row <= 2; ++row) {
        for (int col = 1; col <= 2; ++col) {
            const Vec p = pol(g.out, row), q = pol(g.in, col);
            const double along = dotd(p, z) * dotd(q, z);
            s.s[row][col] =
                k * ((dotd(p, q) - along) / (1.0 + l[0] * (eps - 1.0)) + along / (1.0 + l[2] * (eps - 1.0)));
        }
    }
    return s;
}

// The disc becomes the oblate spheroid of its volume, semi-axes in the ratio thickness :
// diameter; the needle the prolate spheroid of a quarter of its cylinder's volume, semi-axes in
// the ratio 2 length : diameter.
TEST(LeafAndNeedleRayleigh, MatchTheDipoleOfADielectricSpheroid) {
    struct Case {
        Model model;
        double diameter_cm, size_cm, k0;
        cdouble eps;
        Geometry g;
    };
    const float fpi = pi;
    const Case cases[] = {
        {Model::rayleigh_disc,
         2.0,
         0.02,
         26.2,
         {20.0, 6.0},
         {{2.4f, 0.0f}, {0.74159265f, fpi}, {0.6f, 1.1f}}},
        {Model::rayleigh_disc,
         1.0,
         0.05,
         104.7,
         {8.0, 1.5},
         {{2.0f, 0.8f}, {fpi - 2.0f, 0.8f + fpi}, {0.0f, 0.0f}}},
        {Model::rayleigh_disc, 3.0, 0.01, 15.7, {35.0, 12.0}, {{2.0f, 0.3f}, {1.1f, 2.5f}, {1.3f, 4.0f}}},
        {Model::rayleigh_disc, 1.5, 0.6, 30.0, {5.0, 0.5}, {{0.9f, 5.0f}, {2.6f, 1.9f}, {2.7f, 0.4f}}},
        {Model::rayleigh_needle,
         0.1,
         2.0,
         26.2,
         {30.0, 10.0},
         {{2.4f, 0.0f}, {0.74159265f, fpi}, {0.9f, 0.4f}}},
        {Model::rayleigh_needle, 0.2, 0.5, 52.4, {12.0, 3.0}, {{2.0f, 0.3f}, {1.1f, 2.5f}, {1.3f, 4.0f}}},
        {Model::rayleigh_needle,
         0.15,
         1.0,
         41.9,
         {18.0, 5.0},
         {{1.9f, 1.0f}, {fpi - 1.9f, 1.0f + fpi}, {0.0f, 0.0f}}},
        {Model::rayleigh_needle, 0.12, 0.1, 20.0, {6.0, 0.2}, {{0.9f, 5.0f}, {2.6f, 1.9f}, {2.7f, 0.4f}}},
        {Model::rayleigh_needle,
         0.01,
         35.0,
         12.6,
         {25.0, 9.0},
         {{2.4f, 0.0f}, {0.74159265f, fpi}, {1.2f, 0.9f}}},
    };
    for (const Case& c : cases) {
        const Particle particle{c.model,
                                static_cast<float>(c.diameter_cm),
                                static_cast<float>(c.size_cm),
                                static_cast<float>(c.k0),
                                cfloat(static_cast<float>(c.eps.real()), static_cast<float>(c.eps.imag())),
                                ""};
        const double d = c.diameter_cm / 100.0, size = c.size_cm / 100.0;  // m
        const RefS want =
            c.model == Model::rayleigh_disc
                ? spheroid_dipole(d / 2.0, size / 2.0, kPi * d * d / 4.0 * size, c.k0, c.eps, c.g)
                : spheroid_dipole(d / 4.0, size / 2.0, kPi * d * d * size / 16.0, c.k0, c.eps, c.g);
        expect_matrix_near(scatter(particle, c.g), want, 1e-4, 1e-6,
                           (c.model == Model::rayleigh_disc ? "disc " : "needle ") +
                               std::to_string(c.diameter_cm) + " x " + std::to_string(c.size_cm));
    }
}

}  // namespace
}  // namespace tarven
