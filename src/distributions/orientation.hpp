#pragma once
// Orientation of the scatterers: the integration grids over (theta, phi) and the densities of
// theta that weight them.
//
// theta is the polar angle (radians) of the scatterer's axis (branches, needles, trunks) or of
// the leaf normal from the upward vertical, phi its azimuth. A grid is made of up to three
// rectangular sub-ranges; every theta point of a sub-range is combined with every phi point of
// the same sub-range, and a sub-range is used only when both its counts are non-zero. The
// averaging routines weight a cell by density(theta) x theta step x phi step and divide by
// 2 pi; the azimuth is uniform and is not part of the density.
//
// The branch family covers the six branch orders, which read their codes from i_pdf positions
// 2 to 7 and share one grid and one density per code. Needles use the branch grids and densities
// except for code 17 (their own) and code 18 (not theirs). Leaves and trunks have one grid each,
// whatever their code.
#include <array>
#include <functional>
#include <vector>

#include "common/stop.hpp"

namespace tarven {

// An evenly spaced run of angles (radians): `count` points from `start` in steps of `step`;
// `stop` is the nominal last angle, kept for reference only. count 0 marks an empty range.
struct GridRange {
    int count = 0;
    float start = 0, stop = 0, step = 0;
    bool operator==(const GridRange&) const = default;
};

struct OrientationSubrange {
    GridRange theta, phi;
    bool operator==(const OrientationSubrange&) const = default;
};

// sub[0], sub[1], sub[2] are sub-ranges 1, 2 and 3.
struct OrientationGrid {
    std::array<OrientationSubrange, 3> sub;
    bool operator==(const OrientationGrid&) const = default;
};

enum class OrientationFamily { branch, needle, leaf, trunk };

// The grid of orientation code `code`. Each tabulated degree value is multiplied by the
// single-precision factor 0.017453292 and rounded to float. Branch and needle codes without a
// grid of their own (0, 15, 16, and 18 for needles) get the 5-degree fallback grid; their
// density stops the run on its first evaluation. Leaf and trunk grids ignore the code.
OrientationGrid orientation_grid(OrientationFamily family, int code);

// Point j (1-based) of a range: (j - 1) * step + start, evaluated in double without
// intermediate rounding and rounded once to float. With this arithmetic the 90-degree point
// equals pi/2 = 1.5707964f exactly in some grids and lies one unit in the last place below it
// in others, which decides whether a density applies its end-point weight there.
float grid_angle(const GridRange& r, int j);

// The orientations of a sub-range whose theta row has a positive density, in the order of the
// walk: item i is azimuth point i % n_phi + 1 of the i / n_phi-th such row. Densities are
// evaluated once per row, in order, so a density that stops the run does so at the first row.
class WeightedOrientations {
public:
    WeightedOrientations(const OrientationSubrange& sub, const std::function<float(float)>& density);

    int count() const { return static_cast<int>(rows_.size()) * azimuths_.count; }
    float theta(int item) const { return row(item).theta; }
    float pdf(int item) const { return row(item).pdf; }
    float phi(int item) const { return grid_angle(azimuths_, item % azimuths_.count + 1); }
    bool starts_row(int item) const { return item % azimuths_.count == 0; }

private:
    struct Row {
        float theta, pdf;
    };
    const Row& row(int item) const { return rows_[static_cast<std::size_t>(item / azimuths_.count)]; }

    GridRange azimuths_;
    std::vector<Row> rows_;
};

// Density per radian of theta (no sin(theta) factor), normalised to 1 over [0, pi/2] and zero
// above pi/2. Several codes return half their formula exactly at theta == pi/2 (or 0), the
// end-point weight of the trapezoidal rule; the comparisons are exact.
// A code that is not valid stops the run with invalid_orientation_code_stop(family).
float orientation_density(OrientationFamily family, int code, float theta);

// Whether `code` is an orientation code of the family: one whose density has a formula.
// Branches 1 to 14, 17 and 18; needles 1 to 14 and 17; leaves 1 to 7; trunks 1 to 4.
bool orientation_code_valid(OrientationFamily family, int code);

// The stop of a code that is not valid: branches error 110, leaves error 111; needles the
// console line " *** Bad value for needle pdf function ***" and trunks "IMPROPER TRUNK LAYER
// PDF", both without an error code.
Stop invalid_orientation_code_stop(OrientationFamily family);

// Beta density of the leaf-normal angle on (0, pi/2): with t = theta / (pi/2),
// t^(mu-1) * B * (2/pi) * (1-t)^(nu-1), B = exp(gammln(mu+nu) - gammln(mu) - gammln(nu)).
float leaf_beta_dist(float mu, float nu, float theta);

// Natural logarithm of the gamma function (six-term partial-fraction series in double, rounded
// to float), for x > 0.
float gammln(float x);

}  // namespace tarven
