#include "scattering/finite_cylinder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>

namespace tarven {
namespace {

using cdouble = std::complex<double>;
constexpr double dpi = 3.14159265358979323846;

// Geometry in double precision, from the definitions of k, h and v.
struct D3 {
    double x, y, z;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(double s, D3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot3(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 k_of(double theta, double phi) {
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}
D3 h_of(double phi) { return {-std::sin(phi), std::cos(phi), 0.0}; }
D3 v_of(double theta, double phi) {
    return {std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi), -std::sin(theta)};
}

struct Angles {
    double theta, phi;
};
Angles angles_of(D3 k) { return {std::acos(std::clamp(k.z, -1.0, 1.0)), std::atan2(k.y, k.x)}; }
Angles reversed(Angles a) { return {dpi - a.theta, a.phi + dpi}; }

// A geometry: incident direction, scattered direction, axis direction.
struct Geometry {
    Angles in, out, axis;
};

// The scattered direction on the forward cone of the axis (k_s . c = k_i . c) at azimuth beta
// around the axis, measured in the frame (x_l, y_l) of the axis.
Angles on_cone(Angles in, Angles axis, double beta) {
    const D3 c = k_of(axis.theta, axis.phi);
    const D3 x_l = v_of(axis.theta, axis.phi), y_l = h_of(axis.phi);
    const double d = dot3(k_of(in.theta, in.phi), c);
    const double r = std::sqrt(1.0 - d * d);
    return angles_of(d * c + (r * std::cos(beta)) * x_l + (r * std::sin(beta)) * y_l);
}

// The axis at angle delta from the direction k, tilted towards its h vector.
Angles axis_near(D3 k, D3 h, double delta) { return angles_of(std::cos(delta) * k + std::sin(delta) * h); }

float f(double x) { return static_cast<float>(x); }

CylinderGeometry geometry_of(const Geometry& g, float k0, float length_m) {
    return cylinder_geometry(f(g.in.theta), f(g.in.phi), f(g.out.theta), f(g.out.phi), f(g.axis.theta),
                             f(g.axis.phi), k0, length_m);
}

// Runs the model with the real series; console text is collected.
class Cylinder {
public:
    explicit Cylinder(const CylinderData& data) : data_(data) {}
    CylinderScattering at(const Geometry& g) {
        return resonant_cyl_scat_mat(data_, f(g.in.theta), f(g.in.phi), f(g.out.theta), f(g.out.phi),
                                     f(g.axis.theta), f(g.axis.phi), workspace_, console_);
    }
    CylinderData& data() { return data_; }
    std::string text() const { return text_.str(); }

private:
    CylinderData data_;
    CylinderSeriesWorkspace workspace_;
    std::ostringstream text_;
    Console console_{text_};
};

double max_abs(const CMat2& s) {
    double m = 0.0;
    for (int q = 1; q <= 2; ++q)
        for (int p = 1; p <= 2; ++p) m = std::max(m, static_cast<double>(std::abs(s(p, q))));
    return m;
}

bool all_zero(const CMat2& s) {
    for (std::size_t e = 0; e < CMat2::size(); ++e)
        if (s.data()[e] != cfloat(0.0f, 0.0f)) return false;
    return true;
}

const float k0_1ghz = f(2.0 * dpi * 1e9 / 299790016.0);
// A resonant branch (diameter 10 cm at 1 GHz, k0 a = 1.05) with loss.
const CylinderData resonant{10.0f, 3.0f, k0_1ghz, cfloat(12.0f, 4.0f)};

TEST(FiniteCylinder, LengthFactorIsTheSincOfTheWholeMismatch) {
    // F depends on the phase mismatch X = k0 u L / 2, not on u alone: a small u along a long
    // trunk at C-band is far down the sinc.
    struct Case {
        float u, k0, length_m;
        bool exactly_one;
    };
    const Case cases[] = {
        {0.0f, 20.0f, 3.0f, true},       {0.5f, 20.0f, 0.0f, true},  // zero length: the limit of sin X / X
        {1.0e-6f, 20.0f, 3.0f, true},                                // X = 3e-5: sin X / X rounds to 1
        {0.005f, 111.0f, 10.0f, false},   // 10 m trunk at 5.3 GHz: X = 2.8, F = 0.12
        {-0.009f, 111.0f, 10.0f, false},  // X = -5.0, F = -0.19
        {0.01f, 100.0f, 10.0f, false},   {0.5f, 20.0f, 1.0f, false},     {-0.3f, 41.9f, 2.5f, false},
        {1.2f, 20.0f, 0.05f, false},     {2.0e-4f, 26.2f, 10.0f, false},  // X = 0.026: F just below 1
    };
    for (const Case& c : cases) {
        const float got = cylinder_length_factor(c.u, c.k0, c.length_m);
        if (c.exactly_one) {
            EXPECT_EQ(got, 1.0f) << "u = " << c.u;
        } else {
            const double x = 0.5 * c.k0 * c.u * c.length_m;
            EXPECT_NEAR(got, std::sin(x) / x, 2e-7) << "u = " << c.u;
            EXPECT_LT(got, 1.0f) << "u = " << c.u;
        }
    }
}

TEST(FiniteCylinder, CutoffAndAxisToleranceAreStrict) {
    const float cutoff = 0.1f;
    struct CutoffCase {
        float f;
        bool negligible;
    };
    const CutoffCase cutoffs[] = {
        {cutoff, false},
        {-cutoff, false},
        {std::nextafter(cutoff, 0.0f), true},
        {-std::nextafter(cutoff, 0.0f), true},
        {0.0f, true},
        {1.0f, false},
        {-0.2f, false},
    };
    for (const CutoffCase& c : cutoffs) EXPECT_EQ(length_factor_negligible(c.f), c.negligible) << c.f;

    // |psi_i| - pi/2 is exact near the axis and a multiple of 2^-23 there, so it never equals
    // 0.035 exactly: the neighbours of the threshold stand for it.
    struct AxisCase {
        float psi;
        bool along;
    };
    const float half = pi / 2.0f;
    const AxisCase axes[] = {
        {half, true},
        {-half, true},
        {half - 0.0349f, true},
        {-(half - 0.0349f), true},
        {half - 0.0351f, false},
        {-(half - 0.0351f), false},
        {0.0f, false},
        {1.0f, false},
    };
    for (const AxisCase& c : axes) EXPECT_EQ(incidence_along_axis(c.psi), c.along) << c.psi;
}

TEST(FiniteCylinder, AxisNearTheIncidentDirectionOrItsReverseGivesZeroForEveryScatteredDirection) {
    Cylinder cyl(resonant);
    const Angles incidents[] = {{2.3, 0.0}, {dpi / 2.0, 0.0}, {0.7, 1.9}, {dpi - 0.2, -2.4}};
    const double offsets[] = {0.0, 0.01, 0.0345};
    for (const Angles in : incidents) {
        const D3 k = k_of(in.theta, in.phi), h = h_of(in.phi);
        for (const double delta : offsets) {
            for (const double sense : {1.0, -1.0}) {
                const Angles axis = axis_near(sense * k, h, delta);
                for (double theta_s = 0.05; theta_s < dpi; theta_s += 0.3) {
                    for (double phi_s = -3.0; phi_s < 3.2; phi_s += 0.5) {
                        const CylinderScattering r = cyl.at({in, {theta_s, phi_s}, axis});
                        ASSERT_EQ(r.flag, 0) << in.theta << " " << delta << " " << sense;
                        ASSERT_TRUE(all_zero(r.s));
                        ASSERT_EQ(r.sums.s1, cfloat(0.0f, 0.0f));
                        ASSERT_EQ(r.sums.s2, cfloat(0.0f, 0.0f));
                        ASSERT_EQ(r.sums.s3, cfloat(0.0f, 0.0f));
                    }
                }
            }
        }
    }
    EXPECT_EQ(cyl.text(), "");
}

TEST(FiniteCylinder, AxisJustOutsideTheToleranceIsComputed) {
    const Angles incidents[] = {{2.3, 0.0}, {dpi / 2.0, 0.0}, {0.7, 1.9}};
    for (const Angles in : incidents) {
        const D3 k = k_of(in.theta, in.phi), h = h_of(in.phi);
        for (const double delta : {0.0355, 0.05}) {
            for (const double sense : {1.0, -1.0}) {
                // Forward scattering lies on the cone, where F = 1.
                const CylinderGeometry g =
                    geometry_of({in, in, axis_near(sense * k, h, delta)}, k0_1ghz, 3.0f);
                EXPECT_EQ(g.flag, 1) << in.theta << " " << delta << " " << sense;
                EXPECT_NEAR(std::fabs(g.psi_i), dpi / 2.0 - delta, 1e-5);
            }
        }
    }
}

TEST(FiniteCylinder, MismatchIsTheAxialComponentOfKsMinusKi) {
    const Geometry cases[] = {
        {{2.3, 0.0}, {dpi - 2.3, dpi}, {0.0, 0.0}},              // backscatter, vertical axis: u = -2 k_i . c
        {{2.3, 0.0}, {dpi - 2.3, dpi}, {0.5, 0.3}},              // backscatter, tilted axis
        {{2.3, 0.0}, {dpi - 2.3, dpi}, {2.3 - dpi / 2.0, 0.0}},  // broadside backscatter: u = 0
        {{2.3, 0.2}, {1.9, 2.5}, {0.7, 1.2}},
        {{0.6, -1.0}, {2.0, 0.4}, {2.2, -2.0}},
        {{2.3, 0.0}, {2.3, 0.0}, {1.1, 0.6}},  // forward
    };
    for (const Geometry& c : cases) {
        const CylinderGeometry g = geometry_of(c, k0_1ghz, 0.001f);
        const D3 axis = k_of(c.axis.theta, c.axis.phi);
        const double u = dot3(k_of(c.out.theta, c.out.phi) - k_of(c.in.theta, c.in.phi), axis);
        EXPECT_NEAR(g.u, u, 1e-6);
        EXPECT_NEAR(g.psi_i, std::asin(-dot3(k_of(c.in.theta, c.in.phi), axis)), 1e-6);
        EXPECT_NEAR(g.psi_s, std::asin(dot3(k_of(c.out.theta, c.out.phi), axis)), 1e-6);
    }
}

TEST(FiniteCylinder, LengthFactorOnTheConeIsExactlyOneForAnyOrientation) {
    const Angles axes[] = {{0.0, 0.0}, {0.4, 0.3}, {1.2, -2.0}, {dpi / 2.0, 0.5}, {2.5, 2.9}};
    const Angles incidents[] = {{2.3, 0.0}, {0.84, 0.0}, {1.3, -0.7}};
    for (const Angles axis : axes) {
        for (const Angles in : incidents) {
            for (const double beta : {0.0, 1.0, 2.5, -2.0}) {
                const CylinderGeometry g = geometry_of({in, on_cone(in, axis, beta), axis}, k0_1ghz, 30.0f);
                if (incidence_along_axis(g.psi_i)) continue;
                EXPECT_LT(std::fabs(g.u), 1e-5f);
                EXPECT_EQ(g.length_factor, 1.0f);
                EXPECT_EQ(g.flag, 1);
            }
        }
    }
}

TEST(FiniteCylinder, LengthFactorCutoffDropsGeometriesFarFromTheCone) {
    // Vertical axis, incidence at 2.3 rad: u = cos theta_s - cos theta_i. With k0 = 2 and
    // L = 5, X = 5 u, so theta_s is chosen for the sinc argument X.
    const double theta_i = 2.3;
    const double xs[] = {0.5, 2.8, 2.85, 2.9, dpi, 3.3, 3.6, 4.4934, 5.5, 6.0};
    for (const double x : xs) {
        const double cos_s = std::cos(theta_i) + x / 5.0;
        ASSERT_LE(cos_s, 1.0);
        const Geometry geometry{{theta_i, 0.0}, {std::acos(cos_s), dpi}, {0.0, 0.0}};
        const CylinderGeometry g = geometry_of(geometry, 2.0f, 5.0f);
        const double sinc = std::sin(x) / x;
        EXPECT_NEAR(g.length_factor, sinc, 2e-6) << x;
        EXPECT_EQ(g.flag, std::fabs(sinc) < 0.1 ? 0 : 1) << x;
    }
    // A long trunk seen well off its cone.
    Cylinder trunk({40.0f, 15.0f, k0_1ghz, cfloat(20.0f, 6.0f)});
    const CylinderScattering r = trunk.at({{2.3, 0.0}, {dpi - 2.3, dpi}, {0.0, 0.0}});
    EXPECT_EQ(r.flag, 0);
    EXPECT_TRUE(all_zero(r.s));
}

TEST(FiniteCylinder, BasisChangesAreRotations) {
    const Geometry cases[] = {
        {{2.3, 0.0}, {dpi - 2.3, dpi}, {0.5, 0.3}},       {{2.3, 0.2}, {1.9, 2.5}, {0.7, 1.2}},
        {{0.6, -1.0}, {2.0, 0.4}, {2.2, -2.0}},           {{2.3, 0.0}, {2.3, 0.0}, {1.1, 0.6}},
        {{dpi / 2.0, 0.0}, {dpi / 2.0, dpi}, {0.0, 0.0}}, {{1.0, 0.5}, {1.4, -2.6}, {2.8, 1.0}},
    };
    for (const Geometry& c : cases) {
        const CylinderGeometry g = geometry_of(c, k0_1ghz, 0.1f);
        ASSERT_EQ(g.flag, 1);
        for (const CMat2* m : {&g.t, &g.p}) {
            const CMat2& r = *m;
            for (std::size_t e = 0; e < CMat2::size(); ++e) EXPECT_EQ(r.data()[e].imag(), 0.0f);
            auto a = [&](int j, int k) { return static_cast<double>(r(j, k).real()); };
            EXPECT_NEAR(a(1, 1) * a(1, 1) + a(1, 2) * a(1, 2), 1.0, 1e-6);
            EXPECT_NEAR(a(2, 1) * a(2, 1) + a(2, 2) * a(2, 2), 1.0, 1e-6);
            EXPECT_NEAR(a(1, 1) * a(2, 1) + a(1, 2) * a(2, 2), 0.0, 1e-6);
            // Both bases are right-handed about their propagation direction: v x h = k.
            EXPECT_NEAR(a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1), 1.0, 1e-6);
        }
    }
}

TEST(FiniteCylinder, SumsEnterInTheCylinderBasisAtBroadside) {
    // Vertical axis, horizontal incidence, backscatter: both basis changes are the identity,
    // phi' = 0 and q = -i L / pi, so S = q [[S1, i S3], [-i S3, S2]].
    const Geometry broadside{{dpi / 2.0, 0.0}, {dpi / 2.0, dpi}, {0.0, 0.0}};
    const float length = 2.5f;
    const CylinderGeometry g = geometry_of(broadside, k0_1ghz, length);
    ASSERT_EQ(g.flag, 1);
    EXPECT_EQ(g.phi, 0.0f);
    EXPECT_EQ(g.length_factor, 1.0f);
    const CylinderSums sums{{1.0f, -2.0f}, {0.5f, 3.0f}, {-0.25f, 0.75f}};
    const CMat2 s = amplitude_from_sums(g, sums, length);
    const cdouble q(0.0, -length / dpi), i(0.0, 1.0);
    auto near = [](cfloat got, cdouble want) {
        EXPECT_LT(std::abs(cdouble(got) - want), 1e-6 * std::abs(want));
    };
    near(s(1, 1), q * cdouble(sums.s1));
    near(s(2, 2), q * cdouble(sums.s2));
    near(s(1, 2), q * i * cdouble(sums.s3));
    near(s(2, 1), -q * i * cdouble(sums.s3));
}

TEST(FiniteCylinder, BroadsideBackscatterOnAVerticalCylinderIsDiagonal) {
    const Geometry broadside{{dpi / 2.0, 0.0}, {dpi / 2.0, dpi}, {0.0, 0.0}};
    Cylinder cyl(resonant);
    const CylinderScattering r = cyl.at(broadside);
    ASSERT_EQ(r.flag, 1);
    EXPECT_EQ(geometry_of(broadside, resonant.k0, resonant.length_m).phi, 0.0f);
    EXPECT_EQ(r.sums.s3, cfloat(0.0f, 0.0f));
    EXPECT_EQ(r.s(1, 2), cfloat(0.0f, 0.0f));
    EXPECT_EQ(r.s(2, 1), cfloat(0.0f, 0.0f));
    EXPECT_GT(std::abs(r.s(1, 1)), 0.0f);
    EXPECT_GT(std::abs(r.s(2, 2)), 0.0f);
    EXPECT_EQ(cyl.text(), "");
}

TEST(FiniteCylinder, DoublingTheLengthDoublesSWhereTheLengthFactorIsOne) {
    const Geometry cases[] = {
        {{dpi / 2.0, 0.0}, {dpi / 2.0, dpi}, {0.0, 0.0}},  // broadside backscatter
        {{2.3, 0.0}, {2.3, dpi}, {0.0, 0.0}},              // vertical trunk towards the ground
        {{2.3, 0.0}, {2.3, 0.0}, {0.4, 0.3}},              // forward
        {{2.3, 0.0}, on_cone({2.3, 0.0}, {0.6, 2.0}, 1.3), {0.6, 2.0}},
        {{1.0, 0.5}, on_cone({1.0, 0.5}, {2.0, -1.0}, -2.2), {2.0, -1.0}},
        {{2.3, 0.0}, {dpi - 2.3, dpi}, {2.3 - dpi / 2.0, 0.0}},  // backscatter, axis normal to k_i
    };
    for (const Geometry& c : cases) {
        Cylinder cyl(resonant);
        const CylinderScattering one = cyl.at(c);
        cyl.data().length_m = 2.0f * resonant.length_m;
        const CylinderScattering two = cyl.at(c);
        ASSERT_EQ(one.flag, 1);
        ASSERT_EQ(two.flag, 1);
        for (std::size_t e = 0; e < CMat2::size(); ++e) {
            EXPECT_EQ(two.s.data()[e], 2.0f * one.s.data()[e]) << "element " << e;
        }
    }
}

// A thin cylinder scatters like a dipole with the quasi-static internal field: the axial
// field is unchanged, the transverse field reduced by 2 / (eps + 1). With V the volume,
// S_pq = (k0^2 V / (4 pi)) F [alpha_par (p_s . c)(q_i . c) + alpha_perp (p_s . q_i - (p_s . c)(q_i . c))]
// with alpha_par = eps - 1, alpha_perp = 2 (eps - 1) / (eps + 1) and F the sinc factor.
cdouble thin_cylinder(const CylinderData& cyl, const Geometry& g, int p, int q) {
    const double k0 = cyl.k0, a = cyl.diameter_cm / 200.0, length = cyl.length_m;
    const cdouble eps(cyl.eps.real(), cyl.eps.imag());
    const D3 c = k_of(g.axis.theta, g.axis.phi);
    const D3 k_i = k_of(g.in.theta, g.in.phi), k_s = k_of(g.out.theta, g.out.phi);
    const double x = 0.5 * k0 * length * dot3(k_s - k_i, c);
    const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(x) / x;
    const D3 e_i = q == 1 ? v_of(g.in.theta, g.in.phi) : h_of(g.in.phi);
    const D3 e_s = p == 1 ? v_of(g.out.theta, g.out.phi) : h_of(g.out.phi);
    const double axial = dot3(e_s, c) * dot3(e_i, c);
    const double transverse = dot3(e_s, e_i) - axial;
    const double volume = dpi * a * a * length;
    return k0 * k0 * volume / (4.0 * dpi) * sinc *
           ((eps - 1.0) * axial + 2.0 * (eps - 1.0) / (eps + 1.0) * transverse);
}

TEST(FiniteCylinder, ThinCylinderOnTheConeScattersLikeAQuasiStaticDipole) {
    const Geometry cases[] = {
        {{dpi / 2.0, 0.0}, {dpi / 2.0, dpi}, {0.0, 0.0}},  // broadside: S_vv = k0^2 a^2 L (eps - 1) / 4
        {{2.3, 0.0}, {2.3, dpi}, {0.0, 0.0}},
        {{2.3, 0.0}, {2.3, 0.0}, {0.4, 0.3}},
        {{2.3, 0.0}, on_cone({2.3, 0.0}, {0.6, 2.0}, 1.3), {0.6, 2.0}},
        {{2.3, 0.0}, on_cone({2.3, 0.0}, {0.6, 2.0}, -1.3), {0.6, 2.0}},
        {{1.0, 0.5}, on_cone({1.0, 0.5}, {2.0, -1.0}, -2.2), {2.0, -1.0}},
        {{1.0, 0.5}, on_cone({1.0, 0.5}, {2.0, -1.0}, 0.4), {2.0, -1.0}},
        {{2.3, 0.0}, {dpi - 2.3, dpi}, {2.3 - dpi / 2.0, 0.0}},
    };
    struct Material {
        cfloat eps;
        float diameter_cm;
    };
    const Material materials[] = {
        {cfloat(3.0f, 0.0f), 0.1f}, {cfloat(12.0f, 4.0f), 0.1f}, {cfloat(12.0f, 4.0f), 0.025f}};
    for (const Material& material : materials) {
        const cfloat eps = material.eps;
        Cylinder cyl({material.diameter_cm, 1.0f, k0_1ghz, eps});
        // The dipole is the limit k0 a -> 0; the first correction is of order (k0 a)^2 |eps|.
        const double ka = k0_1ghz * material.diameter_cm / 200.0;
        const double relative = 4.0 * ka * ka * std::abs(eps) + 1e-5;
        for (const Geometry& c : cases) {
            const CylinderScattering r = cyl.at(c);
            ASSERT_EQ(r.flag, 1);
            double scale = 0.0;
            for (int q = 1; q <= 2; ++q)
                for (int p = 1; p <= 2; ++p)
                    scale = std::max(scale, std::abs(thin_cylinder(cyl.data(), c, p, q)));
            for (int q = 1; q <= 2; ++q) {
                for (int p = 1; p <= 2; ++p) {
                    const cdouble want = thin_cylinder(cyl.data(), c, p, q);
                    EXPECT_LT(std::abs(cdouble(r.s(p, q)) - want), relative * scale)
                        << "S(" << p << "," << q << ") = " << r.s(p, q) << ", dipole " << want << ", eps "
                        << eps;
                }
            }
        }
    }
}

// Reciprocity: S(k_s, k_i) = S(-k_i, -k_s)^T in the bases of the two paths. Reversing a
// direction keeps v and reverses h, so S_vv and S_hh are equal and S_vh = -S'_hv.
TEST(FiniteCylinder, ReciprocalPathOnTheConeGivesTheTransposeWithCrossTermsNegated) {
    const Geometry cases[] = {
        {{2.3, 0.0}, {2.3, 0.0}, {0.4, 0.3}},
        {{2.3, 0.0}, on_cone({2.3, 0.0}, {0.6, 2.0}, 1.3), {0.6, 2.0}},
        {{2.3, 0.0}, on_cone({2.3, 0.0}, {0.6, 2.0}, -2.6), {0.6, 2.0}},
        {{1.0, 0.5}, on_cone({1.0, 0.5}, {2.0, -1.0}, -2.2), {2.0, -1.0}},
        {{0.84, 0.0}, on_cone({0.84, 0.0}, {1.4, 0.9}, 0.4), {1.4, 0.9}},
    };
    Cylinder cyl(resonant);
    for (const Geometry& c : cases) {
        const CylinderScattering forward = cyl.at(c);
        const CylinderScattering back = cyl.at({reversed(c.out), reversed(c.in), c.axis});
        ASSERT_EQ(forward.flag, 1);
        ASSERT_EQ(back.flag, 1);
        const double tolerance = 2e-5 * max_abs(forward.s);
        EXPECT_LT(std::abs(forward.s(1, 1) - back.s(1, 1)), tolerance);
        EXPECT_LT(std::abs(forward.s(2, 2) - back.s(2, 2)), tolerance);
        EXPECT_LT(std::abs(forward.s(1, 2) + back.s(2, 1)), tolerance);
        EXPECT_LT(std::abs(forward.s(2, 1) + back.s(1, 2)), tolerance);
        EXPECT_GT(std::abs(forward.s(1, 2)), 1e-3 * max_abs(forward.s));  // a case with cross terms
    }
}

TEST(FiniteCylinder, TheAxisAndItsReverseDescribeTheSameCylinder) {
    const Geometry cases[] = {
        {{2.3, 0.0}, {dpi - 2.3, dpi}, {0.5, 0.3}},  // backscatter off the cone
        {{2.3, 0.2}, {1.9, 2.5}, {0.7, 1.2}},        // bistatic off the cone
        {{0.6, -1.0}, {2.0, 0.4}, {2.2, -2.0}},
        {{2.3, 0.0}, on_cone({2.3, 0.0}, {0.6, 2.0}, 1.3), {0.6, 2.0}},
        {{1.0, 0.5}, on_cone({1.0, 0.5}, {2.0, -1.0}, -2.2), {2.0, -1.0}},
        {{2.3, 0.0}, {2.3, 0.0}, {0.4, 0.3}},
    };
    Cylinder cyl({resonant.diameter_cm, 0.5f, resonant.k0, resonant.eps});  // short: |F| > 0.1 off the cone
    for (const Geometry& c : cases) {
        const CylinderScattering one = cyl.at(c);
        const CylinderScattering other = cyl.at({c.in, c.out, reversed(c.axis)});
        ASSERT_EQ(one.flag, 1);
        ASSERT_EQ(other.flag, 1);
        const double tolerance = 2e-5 * max_abs(one.s);
        for (int q = 1; q <= 2; ++q)
            for (int p = 1; p <= 2; ++p)
                EXPECT_LT(std::abs(one.s(p, q) - other.s(p, q)), tolerance) << p << q;
    }
}

TEST(FiniteCylinder, AxisInThePlaneOfBothDirectionsGivesNoCrossPolarisation) {
    // Incidence and scattering in the x-z plane; the axis in that plane is a mirror symmetry.
    const Geometry cases[] = {
        {{2.3, 0.0}, {2.3, dpi}, {0.0, 0.0}},
        {{2.3, 0.0}, {2.3, dpi}, {0.03, 0.0}},
        {{2.3, 0.0}, {dpi - 2.3, dpi}, {2.3 - dpi / 2.0, 0.0}},
        {{2.3, 0.0}, {dpi - 2.3, dpi}, {2.3 - dpi / 2.0 + 0.02, 0.0}},
        {{2.3, 0.0}, {dpi - 2.3, dpi}, {dpi - (2.3 - dpi / 2.0 + 0.02), dpi}},  // the same axis reversed
        {{2.3, 0.0}, {2.3, 0.0}, {0.5, dpi}},
        {{2.0, 0.0}, {1.0, 0.0}, {1.5, 0.0}},
    };
    Cylinder cyl(resonant);
    for (const Geometry& c : cases) {
        const CylinderScattering r = cyl.at(c);
        ASSERT_EQ(r.flag, 1);
        const double scale = max_abs(r.s);
        EXPECT_GT(scale, 0.0);
        EXPECT_LT(std::abs(r.s(1, 2)), 1e-6 * scale);
        EXPECT_LT(std::abs(r.s(2, 1)), 1e-6 * scale);
    }
}

// Size classes share an orientation's length-independent geometry: with any length it must be
// the geometry formed in one piece, bit for bit, across the early exits (along the axis, a
// negligible length factor) and the kept geometries.
TEST(FiniteCylinder, SharedOrientationGivesTheGeometryOfOnePiece) {
    const auto same = [](const CylinderGeometry& a, const CylinderGeometry& b) {
        return a.psi_i == b.psi_i && a.psi_s == b.psi_s && a.phi == b.phi && a.u == b.u &&
               a.length_factor == b.length_factor && a.flag == b.flag && a.t == b.t && a.p == b.p;
    };
    int kept = 0, dropped = 0, along_axis = 0;
    for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 9; ++j) {
            const Angles in{0.2 + 0.4 * i, 0.3 * i};
            // Every eighth axis lies along the incident direction.
            const Angles axis = j == 8 ? in : Angles{0.1 + 0.17 * j, 0.7 * j};
            // (The cone of an axis along the incidence is that one direction.)
            for (const Angles out :
                 {reversed(in), in, j == 8 ? in : on_cone(in, axis, 0.8), Angles{0.9, 2.0}}) {
                const WaveBasis wave_in = cylinder_wave_basis(f(in.theta), f(in.phi));
                const WaveBasis wave_out = cylinder_wave_basis(f(out.theta), f(out.phi));
                const ParticleFrame frame = particle_frame(f(axis.theta), f(axis.phi));
                const CylinderOrientation shared = cylinder_orientation(wave_in, wave_out, frame);
                for (const float length_m : {0.05f, 0.7f, 3.0f, 12.0f}) {
                    const CylinderGeometry whole =
                        cylinder_geometry(wave_in, wave_out, frame, k0_1ghz, length_m);
                    EXPECT_TRUE(same(cylinder_geometry(shared, k0_1ghz, length_m), whole))
                        << i << " " << j << " " << length_m;
                    (whole.flag ? kept : incidence_along_axis(whole.psi_i) ? along_axis : dropped)++;
                }
            }
        }
    }
    // The table reaches every branch of the geometry.
    EXPECT_GT(kept, 0);
    EXPECT_GT(dropped, 0);
    EXPECT_GT(along_axis, 0);
}

}  // namespace
}  // namespace tarven
