// Orientation grids and densities. Expected grids are written in degrees as tabulated; expected
// densities come from closed forms in double, a numerical quadrature in double, and
// std::lgamma; none of them reuses the code under test.
#include "distributions/orientation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/stop.hpp"

namespace tarven {
namespace {

constexpr double pi_d = 3.14159265358979323846;
// The literal rounds to the float nearest pi/2, which lies about 4.4e-8 above the true value. The
// tests compare with it exactly, because the densities treat this one float as the end of the
// quadrant.
constexpr float half_pi_f = 1.5707964f;  // pi/2 of the single-precision pi
// Width in radians, about 5e-5 degrees, of the strip at each end of the quadrant where leaf codes
// 2 to 7 are expected to be exactly zero, the inner edge included.
constexpr float leaf_tol = 8.727e-7f;
// Marks table entries that do not apply. NaN compares unequal to everything, itself included, so
// readers of the table have to use std::isnan.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double radians(double degrees) { return degrees * pi_d / 180.0; }
double degrees(double radians) { return radians * 180.0 / pi_d; }

using F = OrientationFamily;

const char* name(F family) {
    switch (family) {
        case F::branch: return "branch";
        case F::needle: return "needle";
        case F::leaf: return "leaf";
        case F::trunk: return "trunk";
    }
    return "?";
}

// Label for failure messages: member(F::branch, 3) gives "branch code 3".
std::string member(F family, int code) { return std::string(name(family)) + " code " + std::to_string(code); }

// Every theta point of every usable sub-range, in order.
std::vector<float> theta_points(const OrientationGrid& grid) {
    std::vector<float> points;
    for (const OrientationSubrange& s : grid.sub) {
        // A sub-range needs points on both axes to contribute, so a zero count on either one drops
        // it.
        if (s.theta.count == 0 || s.phi.count == 0) continue;
        // Grid points are numbered from 1; point 1 is the start of the range.
        for (int j = 1; j <= s.theta.count; ++j) points.push_back(grid_angle(s.theta, j));
    }
    return points;
}

// The grid point closest to 90 degrees, if one lies within a thousandth of a degree.
std::optional<float> ninety_degree_point(const OrientationGrid& grid) {
    for (float theta : theta_points(grid)) {
        // A thousandth of a degree is far narrower than the finest 1-degree spacing, so at most
        // one point matches, yet far wider than one float step (about 7e-6 degrees). The point is
        // returned unrounded so that callers can compare its exact bits.
        if (std::fabs(degrees(theta) - 90.0) < 1e-3) return theta;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Grids

// A run of angles in degrees: count points from first to last, evenly spaced.
struct Run {
    // The spacing is not stored but follows as (last - first) / (count - 1): {121, 30, 150} means
    // 120 / 120 = 1 degree.
    int count;
    double first, last;
};
constexpr Run none{0, 0, 0};
// Steps of 1 degree here and of 5 degrees in the coarse run (175 / 35). The points are cell
// midpoints, so both sets of cells cover 0 to 180 degrees exactly.
constexpr Run phi_fine{180, 0.5, 179.5};
constexpr Run phi_coarse{36, 2.5, 177.5};
struct ExpectedSubrange {
    Run theta, phi;
};
constexpr ExpectedSubrange empty{none, none};

// Compares a range with a run in degrees: the count first, then the two end points and the step,
// which fix the points between. It requires the nominal stop to equal the last point, so it does
// not suit the leaf theta range, where they differ.
void expect_run(const GridRange& r, const Run& want, const std::string& where) {
    EXPECT_EQ(r.count, want.count) << where;
    // With a wrong count the index of the last point would be meaningless, and an empty range has
    // no points to evaluate.
    if (r.count != want.count || want.count == 0) return;
    constexpr double tolerance = 5e-7;  // radians; the single-precision degree factor and rounding
    EXPECT_NEAR(grid_angle(r, 1), radians(want.first), tolerance) << where;
    // Exact on purpose: the first point has to be the stored start itself, not a value recomputed
    // with rounding.
    EXPECT_EQ(grid_angle(r, 1), r.start) << where;
    EXPECT_NEAR(grid_angle(r, want.count), radians(want.last), tolerance) << where << ": last point";
    EXPECT_NEAR(r.stop, radians(want.last), tolerance) << where << ": nominal last";
    // A single point has no spacing, and count - 1 would divide by zero.
    if (want.count > 1) {
        EXPECT_NEAR(r.step, radians((want.last - want.first) / (want.count - 1)), 1e-8) << where << ": step";
    }
}

// Checks all three sub-ranges, the empty ones too, so a grid that gains an unexpected sub-range
// fails as well.
void expect_grid(const OrientationGrid& grid, const std::array<ExpectedSubrange, 3>& want,
                 const std::string& who) {
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string where = who + ", sub-range " + std::to_string(k + 1);
        expect_run(grid.sub[k].theta, want[k].theta, where + " theta");
        expect_run(grid.sub[k].phi, want[k].phi, where + " phi");
    }
}

// Each row lists codes that share a grid and the families it holds for. Branches and needles part
// ways at 17 and 18: code 17 has 50 fine theta points for branches but 30 for needles, and code 18
// has its own grid for branches while needles get the fallback.
TEST(OrientationGrid, BranchAndNeedleGridsByCode) {
    struct Case {
        std::vector<int> codes;
        std::vector<F> families;
        std::array<ExpectedSubrange, 3> sub;
    };
    const std::vector<F> both = {F::branch, F::needle};
    const Case cases[] = {
        {{1, 2},
         both,
         {{{{6, 2.5, 27.5}, phi_coarse}, {{121, 30, 150}, phi_fine}, {{6, 152.5, 177.5}, phi_coarse}}}},
        {{3},
         both,
         {{{{7, 2.5, 32.5}, phi_coarse}, {{111, 35, 145}, phi_fine}, {{7, 147.5, 177.5}, phi_coarse}}}},
        {{4, 5},
         both,
         {{{{9, 2.5, 42.5}, phi_coarse}, {{91, 45, 135}, phi_fine}, {{7, 147.5, 177.5}, phi_coarse}}}},
        {{6},
         both,
         {{{{10, 2.5, 47.5}, phi_coarse}, {{81, 50, 130}, phi_fine}, {{10, 132.5, 177.5}, phi_coarse}}}},
        {{7, 8, 9},
         both,
         {{{{11, 2.5, 52.5}, phi_coarse}, {{71, 55, 125}, phi_fine}, {{11, 127.5, 177.5}, phi_coarse}}}},
        {{10},
         both,
         {{{{12, 2.5, 57.5}, phi_coarse}, {{61, 60, 120}, phi_fine}, {{12, 122.5, 177.5}, phi_coarse}}}},
        {{11},
         both,
         {{{{6, 2.5, 27.5}, phi_coarse}, {{61, 30, 90}, phi_fine}, {{18, 92.5, 177.5}, phi_coarse}}}},
        {{12}, both, {{{{60, 1, 60}, phi_fine}, {{24, 62.5, 177.5}, phi_coarse}, empty}}},
        {{13}, both, {{empty, {{61, 60, 120}, phi_fine}, empty}}},
        {{14}, both, {{empty, {{61, 30, 90}, phi_fine}, empty}}},
        {{17}, {F::branch}, {{{{50, 1, 50}, phi_fine}, {{7, 55, 85}, {35, 5, 175}}, empty}}},
        {{17}, {F::needle}, {{{{30, 1, 30}, phi_fine}, {{11, 35, 85}, {18, 5, 175}}, empty}}},
        {{18}, {F::branch}, {{{{2, 5, 15}, {18, 5, 175}}, {{71, 20, 90}, phi_fine}, empty}}},
        // Codes without a grid of their own: the 5-degree fallback.
        {{0, 15, 16, 19, -1}, {F::branch}, {{{{35, 2.5, 172.5}, phi_coarse}, empty, empty}}},
        {{0, 15, 16, 18, 19}, {F::needle}, {{{{35, 2.5, 172.5}, phi_coarse}, empty, empty}}},
    };
    for (const Case& c : cases) {
        for (F family : c.families) {
            for (int code : c.codes) expect_grid(orientation_grid(family, code), c.sub, member(family, code));
        }
    }
}

// 35 points of 5 degrees from 2.5 end at 2.5 + 34 x 5 = 172.5, while the stored stop is 177.5,
// which would take a 36th point. Code that loops up to the stop instead of the count would
// therefore visit a point the grid does not have.
TEST(OrientationGrid, LeafGridIsOneCoarseSubrangeThatNeverReaches177Point5) {
    const OrientationGrid leaf = orientation_grid(F::leaf, 1);
    const GridRange& theta = leaf.sub[0].theta;
    EXPECT_EQ(theta.count, 35);
    EXPECT_NEAR(grid_angle(theta, 1), radians(2.5), 5e-7);
    EXPECT_NEAR(theta.step, radians(5), 1e-8);
    EXPECT_NEAR(grid_angle(theta, theta.count), radians(172.5), 5e-7);
    EXPECT_NEAR(theta.stop, radians(177.5), 5e-7);  // nominal only
    // The limit of 177 lies between the true last point, 172.5, and the nominal 177.5, so one
    // extra point would fail.
    for (float t : theta_points(leaf)) EXPECT_LT(degrees(t), 177.0);
    expect_run(leaf.sub[0].phi, phi_coarse, "leaf phi");
    for (std::size_t k = 1; k < 3; ++k) {
        EXPECT_EQ(leaf.sub[k].theta.count, 0);
        EXPECT_EQ(leaf.sub[k].phi.count, 0);
    }
}

// The vertical direction has no azimuth, so its sub-range is one theta and one phi whose phi step
// is the full circle. The tilted sub-range starts at 5 degrees, one step further, and so does not
// count the vertical twice.
TEST(OrientationGrid, TrunkGridIsTheVerticalPointAndACoarseSubrange) {
    const OrientationGrid trunk = orientation_grid(F::trunk, 1);
    const OrientationSubrange& vertical = trunk.sub[0];
    EXPECT_EQ(vertical.theta.count, 1);
    EXPECT_EQ(grid_angle(vertical.theta, 1), 0.0f);
    EXPECT_NEAR(vertical.theta.step, radians(5), 1e-8);  // the cell of the single point: 5 x 360 degrees
    EXPECT_EQ(vertical.phi.count, 1);
    EXPECT_EQ(grid_angle(vertical.phi, 1), 0.0f);
    EXPECT_NEAR(vertical.phi.step, 2.0 * pi_d, 1e-6);
    expect_run(trunk.sub[1].theta, {35, 5, 175}, "trunk sub-range 2 theta");
    expect_run(trunk.sub[1].phi, phi_coarse, "trunk sub-range 2 phi");
    EXPECT_EQ(trunk.sub[2].theta.count, 0);
    EXPECT_EQ(trunk.sub[2].phi.count, 0);
}

// The codes run past those the densities accept, from -1 to 20: asking for a leaf or trunk grid
// does not stop the run on a bad code, only evaluating the density does.
TEST(OrientationGrid, LeafAndTrunkGridsDoNotDependOnTheCode) {
    for (F family : {F::leaf, F::trunk}) {
        const OrientationGrid reference = orientation_grid(family, 1);
        for (int code = -1; code <= 20; ++code)
            EXPECT_EQ(orientation_grid(family, code), reference) << member(family, code);
    }
}

TEST(OrientationGrid, SubrangesAscendWithoutOverlapWithinTheHalfCircle) {
    for (F family : {F::branch, F::needle, F::leaf, F::trunk}) {
        for (int code = -1; code <= 20; ++code) {
            const OrientationGrid grid = orientation_grid(family, code);
            const std::vector<float> points = theta_points(grid);
            // Without this an empty grid would pass, since the loops below would check nothing.
            ASSERT_FALSE(points.empty()) << member(family, code);
            for (std::size_t n = 0; n < points.size(); ++n) {
                EXPECT_GE(points[n], 0.0f) << member(family, code);
                EXPECT_LT(degrees(points[n]), 180.0) << member(family, code);
                // The points of all sub-ranges form one list, so this also compares across
                // boundaries: for branch code 1 the last coarse point, 27.5, has to lie below the
                // first fine one, 30.
                if (n > 0) {
                    EXPECT_GT(points[n], points[n - 1]) << member(family, code) << ", point " << n + 1;
                }
            }
            for (const OrientationSubrange& s : grid.sub) {
                // An empty phi range has no first or last point to evaluate.
                if (s.phi.count == 0) continue;
                EXPECT_GE(grid_angle(s.phi, 1), 0.0f) << member(family, code);
                EXPECT_LT(degrees(grid_angle(s.phi, s.phi.count)), 180.0) << member(family, code);
            }
        }
    }
}

// Whether a grid hits pi/2 exactly decides which value a density returns there, because the end
// weight applies only at that exact float. A change in how grid angles are rounded can thus change
// results by a factor of two at one point, and this table pins down the current outcome by code.
TEST(OrientationGrid, NinetyDegreePointEqualsHalfPiInSomeGridsAndLiesOneUlpBelowInOthers) {
    enum At { equal, ulp_below, absent };
    struct Case {
        F family;
        std::vector<int> codes;
        At at;
    };
    const Case cases[] = {
        {F::branch, {1, 2, 3, 4, 5, 6, 10, 11, 13, 14}, equal},
        {F::needle, {1, 2, 3, 4, 5, 6, 10, 11, 13, 14}, equal},
        {F::branch, {7, 8, 9, 18}, ulp_below},
        {F::needle, {7, 8, 9}, ulp_below},
        {F::trunk, {1}, ulp_below},
        {F::branch, {12, 17, 0}, absent},
        {F::needle, {12, 17, 18}, absent},
        {F::leaf, {1}, absent},
    };
    const float below = std::nextafter(half_pi_f, 0.0f);
    // Confirms that the neighbouring float is the one written 1.5707963f; floats are spaced about
    // 1.2e-7 apart here.
    ASSERT_EQ(below, 1.5707963f);
    for (const Case& c : cases) {
        for (int code : c.codes) {
            const std::optional<float> ninety = ninety_degree_point(orientation_grid(c.family, code));
            // Handled first because the optional is empty in this case and must not be
            // dereferenced below.
            if (c.at == absent) {
                EXPECT_FALSE(ninety) << member(c.family, code);
                continue;
            }
            ASSERT_TRUE(ninety) << member(c.family, code);
            // Exact comparison is needed: the two candidates differ by a single float step, which
            // a tolerance would hide.
            EXPECT_EQ(*ninety, c.at == equal ? half_pi_f : below)
                << member(c.family, code) << ": " << std::setprecision(9) << *ninety;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Densities

// Integral of the density over [0, pi/2] by the midpoint rule in u, theta = (pi/2) w(u) with
// w(u) = u^3 (10 - 15 u + 6 u^2): the nodes crowd both ends, where some densities are steep.
double quadrant_integral(F family, int code) {
    // As w(0) = 0 and w(1) = 10 - 15 + 6 = 1, the nodes span the whole quadrant, and the division
    // by n at the end supplies the width of each u cell.
    constexpr int n = 100000;
    const double upper = static_cast<double>(half_pi_f);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double u = (i + 0.5) / n;
        const double w = u * u * u * (10.0 + u * (-15.0 + 6.0 * u));
        // The derivative of w, which turns du into dtheta. It vanishes at both ends, and that
        // tames the steep densities: for leaf code 5, theta^-0.567 becomes u^-1.7 near zero, and
        // the factor u^2 makes the product go to zero.
        const double dw = 30.0 * u * u * (1.0 - u) * (1.0 - u);
        // The density takes a float, so the last nodes round to half_pi_f itself and may get the
        // reduced end value. Together they carry only about 4e-8 of the range, well below the
        // tolerances.
        sum += orientation_density(family, code, static_cast<float>(upper * w)) * upper * dw;
    }
    return sum / n;
}

// Mass of the leaf beta density in the two cut-off tails of width tol (first order in tol).
double leaf_tail_mass(double mu, double nu) {
    // The reciprocal of the beta function B(mu, nu), formed from logarithms of gamma functions; it
    // normalises the density over t from 0 to 1.
    const double b = std::exp(std::lgamma(mu + nu) - std::lgamma(mu) - std::lgamma(nu));
    // The cut-off as a fraction of the quarter circle, about 5.6e-7.
    const double a = leaf_tol / (pi_d / 2.0);
    // Near t = 0 the density is about b t^(mu-1), whose integral up to a is b a^mu / mu; the other
    // end is the same with nu. For mu = nu = 0.433 the two tails hold about 0.0024, far more than
    // the tolerance of that row, so they cannot be neglected.
    return b * (std::pow(a, mu) / mu + std::pow(a, nu) / nu);
}

// One row per density of every family. The value exactly at an end of the quadrant is
// weight x the value just inside it (weight 0: exactly zero).
struct DensityMember {
    F family;
    int code;
    double tolerance;  // on the integral: the digits of the density's constant
    // 0.5 means the end point takes half of the neighbouring interior value, 1 means the formula
    // applies there unchanged.
    double weight_at_zero, weight_at_half_pi;
    double peak_degrees;    // NaN when there is no single interior peak
    double mu = 0, nu = 0;  // leaf beta parameters
};

std::vector<DensityMember> density_members() {
    std::vector<DensityMember> m;
    // Branches and needles share codes 1-14; the sine powers peak at the vertical end of the scan.
    for (F family : {F::branch, F::needle}) {
        // The peak of 89.95 is the last angle of the peak scan, not 90, because the scan leaves
        // out the ends with their reduced weight.
        m.push_back({family, 1, 1e-6, 0, 0.5, 89.95});
        m.push_back({family, 2, 1e-6, 0, 0, 45});
        for (int code : {3, 4, 5, 6, 7, 8, 9, 10, 13}) m.push_back({family, code, 1e-6, 0, 0.5, 89.95});
        m.push_back({family, 11, 1e-5, 0, 1, 60});  // 1.23046
        m.push_back({family, 12, 5e-4, 0, 1, 30});  // 1.23
        m.push_back({family, 14, 3e-6, 0, 1, 60});
    }
    m.push_back({F::branch, 17, 2e-6, 0, 1, 26});
    m.push_back({F::branch, 18, 5e-6, 0, 1, 49});  // 1.1641
    // Peaks at the vertical, so the scan finds its first angle, 0.05, and the value at 0 itself is
    // halved.
    m.push_back({F::needle, 17, 2e-6, 0.5, 0, 0.05});
    m.push_back({F::leaf, 1, 1e-6, 0, 0.5, 89.95});
    // Beta modes at t = (mu - 1) / (mu + nu - 2) of the quarter circle.
    m.push_back({F::leaf, 2, 1e-6, 0, 0, 7.97, 1.172, 2.77});
    // Code 2 with mu and nu exchanged, hence mirrored about 45 degrees: the mode is 1.77 / 1.942 x
    // 90 = 82.03, against 7.97 for code 2.
    m.push_back({F::leaf, 3, 1e-6, 0, 0, 82.03, 2.77, 1.172});
    m.push_back({F::leaf, 4, 1e-6, 0, 0, 45, 3.326, 3.326});
    m.push_back({F::leaf, 5, 2e-5, 0, 0, nan, 0.433, 0.433});  // steep at both ends
    // Both parameters equal to 1 give a constant density, so there is no peak to look for.
    m.push_back({F::leaf, 6, 1e-6, 0, 0, nan, 1.0, 1.0});
    m.push_back({F::leaf, 7, 1e-6, 0, 0, 81.18, 1.93, 1.101});
    m.push_back({F::trunk, 1, 1e-5, nan, 0, nan});  // a point mass at 0, see below
    m.push_back({F::trunk, 2, 1e-6, 0.5, 0, 0.05});
    m.push_back({F::trunk, 3, 2e-6, 0.5, 0, 0.05});
    m.push_back({F::trunk, 4, 1e-6, 0.5, 0, 0.05});
    return m;
}

// Compares the value at an end with the value one float step inside, so the end weight is checked
// without repeating the density's formula.
void expect_end_value(F family, int code, float end, float inward, double weight, const char* which) {
    const float at_end = orientation_density(family, code, end);
    // A zero weight has to give exactly zero, not merely a small number.
    if (weight == 0.0) {
        EXPECT_EQ(at_end, 0.0f) << member(family, code) << " at " << which;
        return;
    }
    const double inside = orientation_density(family, code, std::nextafter(end, inward));
    EXPECT_NEAR(at_end, weight * inside, 1e-5 * inside) << member(family, code) << " at " << which;
}

TEST(OrientationDensity, EveryMemberIsNormalisedZeroAbovePiOver2AndWeightedAtItsEnds) {
    const OrientationGrid trunk_grid = orientation_grid(F::trunk, 1);
    for (const DensityMember& d : density_members()) {
        const std::string who = member(d.family, d.code);
        // A point mass cannot be integrated by quadrature, so its value times the 5-degree step is
        // checked instead: 11.4592 x 0.0872665 = 1. The very next float above 0 already has to
        // give zero.
        if (d.family == F::trunk && d.code == 1) {
            // Vertical: all the weight on the single point at 0, with the step of that point.
            EXPECT_NEAR(orientation_density(d.family, d.code, 0.0f) * trunk_grid.sub[0].theta.step, 1.0,
                        d.tolerance);
            EXPECT_EQ(orientation_density(d.family, d.code, std::nextafter(0.0f, 1.0f)), 0.0f);
        } else {
            double expected = 1.0;
            // Leaf codes from 2 up are cut off near both ends without being rescaled, so their
            // integral falls short of 1 by the mass of the tails.
            if (d.family == F::leaf && d.code >= 2) expected -= leaf_tail_mass(d.mu, d.nu);
            // The density 8 exp(-8 theta) is normalised to infinity, so the quadrant holds 1 -
            // exp(-4 pi). The missing 3.5e-6 exceeds the tolerance of 1e-6 and has to be
            // subtracted.
            if (d.family == F::trunk && d.code == 4)
                expected -= std::exp(-4.0 * pi_d);  // the tail beyond pi/2
            EXPECT_NEAR(quadrant_integral(d.family, d.code), expected, d.tolerance) << who;
            expect_end_value(d.family, d.code, 0.0f, 1.0f, d.weight_at_zero, "0");
        }
        expect_end_value(d.family, d.code, half_pi_f, 0.0f, d.weight_at_half_pi, "pi/2");

        // The first value is the float right after half_pi_f, which shows that the density drops
        // to zero immediately beyond the end.
        for (float above : {std::nextafter(half_pi_f, 2.0f), 1.6f, 2.0f, 3.0f, 3.1415927f}) {
            EXPECT_EQ(orientation_density(d.family, d.code, above), 0.0f) << who << " at " << above;
        }

        if (!std::isnan(d.peak_degrees)) {
            // Starting below zero lets the first sample replace it even where the density is zero.
            double peak = 0.0, largest = -1.0;
            for (int i = 0; i < 900; ++i) {
                // 900 angles from 0.05 to 89.95 degrees, which keep clear of both ends, where a
                // halved value would distort the scan.
                const double deg = 0.05 + 0.1 * i;
                const float value = orientation_density(d.family, d.code, static_cast<float>(radians(deg)));
                if (value > largest) largest = value, peak = deg;
            }
            EXPECT_NEAR(peak, d.peak_degrees, 0.3) << who;  // codes 11 and 12 peak 0.25 degrees off
        }
    }
}

TEST(OrientationDensity, TrunkWeightsOnTheTrunkGridSumToOne) {
    // Every cell weighs density x dtheta x dphi / (2 pi); the tilted cells, which cover half a
    // circle of azimuths, count twice with their mirror images. The sums differ from 1 by the
    // quadrature error of the 5-degree grid: below 1e-4 for the cosine powers, 4 % for the
    // steep exponential of code 4 (8 theta changes by 0.7 across a cell).
    const OrientationGrid grid = orientation_grid(F::trunk, 1);
    for (int code = 1; code <= 4; ++code) {
        double sum = 0.0;
        for (const OrientationSubrange& sub : grid.sub) {
            if (sub.theta.count == 0 || sub.phi.count == 0) continue;
            // The single vertical point is its own mirror image and already spans the full circle,
            // so it counts once.
            const double images = sub.phi.count > 1 ? 2.0 : 1.0;
            for (int j = 1; j <= sub.theta.count; ++j) {
                const double pdf = orientation_density(F::trunk, code, grid_angle(sub.theta, j));
                // The azimuth factors cancel to 1 in both cases: 2 pi / (2 pi) for the vertical
                // point, and 2 x (36 x 5 degrees) / 360 degrees for the tilted ones. What remains
                // is the density times the theta step.
                sum += images * pdf * sub.theta.step * sub.phi.step * sub.phi.count / (2.0 * pi_d);
            }
        }
        // With the halved value at 0 the sum is a trapezoidal rule. For code 4 its relative error
        // is about (8 x 0.0873)^2 / 12 = 0.041, just inside the 0.045 allowed.
        EXPECT_NEAR(sum, 1.0, code == 4 ? 0.045 : 1e-4) << "trunk code " << code;
    }
}

// The angles run from 0 to 2 radians and so cross pi/2 into the region of zeros. Exact equality is
// expected, and code 17 is left out because the two families have different densities there.
TEST(OrientationDensity, NeedleCodes1To14AreTheBranchDensities) {
    for (int code = 1; code <= 14; ++code) {
        for (int i = 0; i <= 200; ++i) {
            const float theta = static_cast<float>(i) * 0.01f;
            EXPECT_EQ(orientation_density(F::needle, code, theta),
                      orientation_density(F::branch, code, theta))
                << "code " << code << " at " << theta;
        }
    }
}

TEST(OrientationDensity, ValuesAtTheListedPoints) {
    const double sin60 = std::sin(pi_d / 3.0);
    struct Case {
        F family;
        int code;
        float theta;
        double expected;
    };
    // Branch code 11 at pi/2 gets both of its terms, each sin^9 of 60 degrees, about 0.274, with
    // no halving; this is the full end weight in contrast to code 3.
    const Case cases[] = {
        {F::branch, 3, half_pi_f, 2.0 / pi_d},  // half of (4/pi) sin^2
        {F::branch, 3, static_cast<float>(radians(89)), 4.0 / pi_d * std::pow(std::sin(radians(89)), 2)},
        {F::branch, 11, half_pi_f, 1.23046 * (std::pow(sin60, 9) + std::pow(sin60, 9))},  // the full formula
        {F::branch, 2, static_cast<float>(radians(45)), 16.0 / (3.0 * pi_d)},
        {F::needle, 17, 0.0f, 1.62088},
        {F::trunk, 1, 0.0f, 11.4592},
        {F::trunk, 2, 0.0f, 1.1641},
        {F::trunk, 4, 0.5f, 8.0 * std::exp(-4.0)},
        {F::trunk, 4, 0.0f, 4.0},
        {F::leaf, 1, half_pi_f, 0.5},
    };
    for (const Case& c : cases) {
        // The tolerance is relative, so small and large densities are held to the same number of
        // digits.
        EXPECT_NEAR(orientation_density(c.family, c.code, c.theta), c.expected, 2e-6 * c.expected)
            << member(c.family, c.code) << " at " << c.theta;
    }
}

TEST(OrientationDensity, HalfWeightAtNinetyDegreesDependsOnTheGrid) {
    // Code 3's 90-degree point is pi/2 exactly and takes the half weight; code 7's lies one
    // unit in the last place below and takes the interior formula (6.4/pi) sin^6 ~ 6.4/pi.
    const float ninety_3 = *ninety_degree_point(orientation_grid(F::branch, 3));
    // Both grids have a point at 90 degrees, as the table of the ninety-degree test states, so the
    // optionals can be dereferenced directly.
    const float ninety_7 = *ninety_degree_point(orientation_grid(F::branch, 7));
    // 0.6366 is 2/pi, half of the interior value 4/pi.
    EXPECT_NEAR(orientation_density(F::branch, 3, ninety_3), 0.6366, 1e-4);
    EXPECT_NEAR(orientation_density(F::branch, 7, ninety_7), 6.4 / pi_d, 1e-6);
}

TEST(OrientationDensity, TrunkVerticalIsZeroAtEveryOtherGridPoint) {
    const OrientationGrid grid = orientation_grid(F::trunk, 1);
    for (float theta : theta_points(grid)) {
        // Compares two truth values, so it demands both directions: positive at 0 and not positive
        // at any other point.
        EXPECT_EQ(orientation_density(F::trunk, 1, theta) > 0.0f, theta == 0.0f) << theta;
    }
}

TEST(OrientationDensity, UniformLeafBetaIsTheConstantTwoOverPiInsideTheCutOffs) {
    for (float theta : {std::nextafter(leaf_tol, 1.0f), 1e-3f, 0.3f, 0.7853982f, 1.2f, 1.57f,
                        std::nextafter(half_pi_f - leaf_tol, 0.0f)}) {
        // With mu = nu = 1 both powers are 1 and so is the beta function, which leaves only the
        // factor 2/pi from t = theta / (pi/2).
        EXPECT_NEAR(orientation_density(F::leaf, 6, theta), 2.0 / pi_d, 1e-7) << theta;
    }
    for (int code = 2; code <= 7; ++code) {
        // The edges of the cut-offs belong to them: the density is zero at leaf_tol itself and
        // starts at the next float, which the loop above uses.
        for (float cut : {0.0f, leaf_tol, half_pi_f - leaf_tol, half_pi_f}) {
            EXPECT_EQ(orientation_density(F::leaf, code, cut), 0.0f) << "code " << code << " at " << cut;
        }
    }
}

TEST(OrientationDensity, LeafBetaDistributionMatchesItsClosedForm) {
    struct Case {
        float mu, nu;
    };
    for (const Case& c : {Case{1.172f, 2.77f}, Case{2.77f, 1.172f}, Case{3.326f, 3.326f},
                          Case{0.433f, 0.433f}, Case{1.0f, 1.0f}, Case{1.93f, 1.101f}}) {
        // Widened from the floats, not written again as double literals, so the expected value
        // uses exactly the parameters the function receives.
        const double mu = c.mu, nu = c.nu;
        const double b = std::exp(std::lgamma(mu + nu) - std::lgamma(mu) - std::lgamma(nu));
        // All angles lie inside the cut-offs, so the closed form applies without the zeroed ends.
        for (float theta : {1e-4f, 0.2f, 0.8f, 1.3f, 1.5f}) {
            const double t = theta / (pi_d / 2.0);
            const double expected = std::pow(t, mu - 1.0) * std::pow(1.0 - t, nu - 1.0) * b * 2.0 / pi_d;
            EXPECT_NEAR(leaf_beta_dist(c.mu, c.nu, theta), expected, 1e-5 * expected)
                << "mu " << mu << ", nu " << nu << ", theta " << theta;
        }
    }
}

TEST(OrientationDensity, GammlnMatchesTheLogGammaFunction) {
    // Includes the arguments the leaf densities need: the parameters themselves and the sums
    // 0.866, 3.942 and 6.652.
    for (float x : {0.433f, 0.866f, 1.0f, 1.172f, 1.5f, 2.0f, 2.77f, 3.326f, 3.942f, 6.652f, 10.0f, 57.3f}) {
        const double expected = std::lgamma(static_cast<double>(x));
        // The logarithm of gamma is zero at 1 and 2, where a purely relative tolerance would allow
        // no error at all; hence the absolute part.
        EXPECT_NEAR(gammln(x), expected, 1e-7 + 2e-7 * std::fabs(expected)) << x;
    }
}

// The families stop in different ways: branches with error code 110 and leaves with 111, while
// needles and trunks carry error code 0 and a console line. Code 18 is bad for needles although
// branches accept it.
TEST(OrientationDensity, OutOfRangeCodesStopTheRun) {
    struct Case {
        F family;
        int code;
        int error_code;
        std::string console_line;
    };
    const std::string needle_line = " *** Bad value for needle pdf function ***";
    const std::string trunk_line = "IMPROPER TRUNK LAYER PDF";
    const Case cases[] = {
        {F::branch, 0, 110, ""},         {F::branch, 15, 110, ""},        {F::branch, 16, 110, ""},
        {F::branch, 19, 110, ""},        {F::branch, -1, 110, ""},        {F::needle, 0, 0, needle_line},
        {F::needle, 15, 0, needle_line}, {F::needle, 16, 0, needle_line}, {F::needle, 18, 0, needle_line},
        {F::needle, 19, 0, needle_line}, {F::leaf, 0, 111, ""},           {F::leaf, 8, 111, ""},
        {F::trunk, 0, 0, trunk_line},    {F::trunk, 5, 0, trunk_line},
    };
    for (const Case& c : cases) {
        // The angle 2.5 lies beyond pi/2, where a valid code returns zero, so the code has to be
        // checked before that shortcut is taken.
        for (float theta : {0.0f, 0.5f, 2.5f}) {
            try {
                orientation_density(c.family, c.code, theta);
                ADD_FAILURE() << member(c.family, c.code) << " did not stop";
            } catch (const Stop& stop) {
                EXPECT_EQ(stop.error_code, c.error_code) << member(c.family, c.code);
                EXPECT_EQ(stop.console_line, c.console_line) << member(c.family, c.code);
            }
        }
    }
    // Branch code 18 is valid.
    EXPECT_GT(orientation_density(F::branch, 18, 0.8f), 0.0f);
}

}  // namespace
}  // namespace tarven
