/*
 * Holds the angular sampling tables in degrees, picks one by scatterer family and orientation
 * code, and converts it to radians for the callers' integration. A walk over a sub-range then
 * starts from that result: WeightedOrientations steps through the theta points, asks the supplied
 * density for each one and stores those with a positive value. Azimuths are not stored but
 * computed on demand from the copied phi range. Both directions use grid_angle, so its rounding
 * decides which angles the densities see.
 */
#include "distributions/orientation.hpp"

namespace tarven {

namespace {

constexpr float degree = 0.017453292f;  // pi/180 in single precision

// A range in degrees: count, first, nominal last, step.
struct Degrees {
    int count;
    float start, stop, step;
};
struct DegreeSubrange {
    Degrees theta, phi;
};
using DegreeGrid = std::array<DegreeSubrange, 3>;

constexpr Degrees none{0, 0.0f, 0.0f, 0.0f};
// Both azimuth runs are midpoints of cells that tile 0 to 180 degrees: 180 cells of 1 degree here,
// 36 cells of 5 degrees in the coarse run.
constexpr Degrees phi_fine{180, 0.5f, 179.5f, 1.0f};
constexpr Degrees phi_coarse{36, 2.5f, 177.5f, 5.0f};
constexpr DegreeSubrange empty{none, none};

// Fine 1-degree sampling where the density is large, 5 degrees elsewhere.
constexpr DegreeGrid grid_1_2{{{{6, 2.5f, 27.5f, 5.0f}, phi_coarse},
                               {{121, 30.0f, 150.0f, 1.0f}, phi_fine},
                               {{6, 152.5f, 177.5f, 5.0f}, phi_coarse}}};
constexpr DegreeGrid grid_3{{{{7, 2.5f, 32.5f, 5.0f}, phi_coarse},
                             {{111, 35.0f, 145.0f, 1.0f}, phi_fine},
                             {{7, 147.5f, 177.5f, 5.0f}, phi_coarse}}};
// The third sub-range leaves 137.5-142.5 degrees unsampled; the densities vanish there.
constexpr DegreeGrid grid_4_5{{{{9, 2.5f, 42.5f, 5.0f}, phi_coarse},
                               {{91, 45.0f, 135.0f, 1.0f}, phi_fine},
                               {{7, 147.5f, 177.5f, 5.0f}, phi_coarse}}};
constexpr DegreeGrid grid_6{{{{10, 2.5f, 47.5f, 5.0f}, phi_coarse},
                             {{81, 50.0f, 130.0f, 1.0f}, phi_fine},
                             {{10, 132.5f, 177.5f, 5.0f}, phi_coarse}}};
constexpr DegreeGrid grid_7_9{{{{11, 2.5f, 52.5f, 5.0f}, phi_coarse},
                               {{71, 55.0f, 125.0f, 1.0f}, phi_fine},
                               {{11, 127.5f, 177.5f, 5.0f}, phi_coarse}}};
constexpr DegreeGrid grid_10{{{{12, 2.5f, 57.5f, 5.0f}, phi_coarse},
                              {{61, 60.0f, 120.0f, 1.0f}, phi_fine},
                              {{12, 122.5f, 177.5f, 5.0f}, phi_coarse}}};
// This peak lies between 30 and 90 degrees, so the fine run ends at 90. The third sub-range lies
// wholly above pi/2, where the density is zero, and yields no rows.
constexpr DegreeGrid grid_11{{{{6, 2.5f, 27.5f, 5.0f}, phi_coarse},
                              {{61, 30.0f, 90.0f, 1.0f}, phi_fine},
                              {{18, 92.5f, 177.5f, 5.0f}, phi_coarse}}};
constexpr DegreeGrid grid_12{
    {{{60, 1.0f, 60.0f, 1.0f}, phi_fine}, {{24, 62.5f, 177.5f, 5.0f}, phi_coarse}, empty}};
// The first sub-range is empty and the second is not, so a caller has to test each sub-range and
// cannot stop at the first empty one.
constexpr DegreeGrid grid_13{{empty, {{61, 60.0f, 120.0f, 1.0f}, phi_fine}, empty}};
constexpr DegreeGrid grid_14{{empty, {{61, 30.0f, 90.0f, 1.0f}, phi_fine}, empty}};
constexpr DegreeGrid grid_17_branch{
    {{{50, 1.0f, 50.0f, 1.0f}, phi_fine}, {{7, 55.0f, 85.0f, 5.0f}, {35, 5.0f, 175.0f, 5.0f}}, empty}};
constexpr DegreeGrid grid_17_needle{
    {{{30, 1.0f, 30.0f, 1.0f}, phi_fine}, {{11, 35.0f, 85.0f, 5.0f}, {18, 5.0f, 175.0f, 10.0f}}, empty}};
// The two coarse theta points, 5 and 15 degrees, stand for 10-degree cells covering 0 to 20, where
// the fine run begins.
constexpr DegreeGrid grid_18_branch{
    {{{2, 5.0f, 15.0f, 10.0f}, {18, 5.0f, 175.0f, 10.0f}}, {{71, 20.0f, 90.0f, 1.0f}, phi_fine}, empty}};
constexpr DegreeGrid grid_fallback{{{{35, 2.5f, 172.5f, 5.0f}, phi_coarse}, empty, empty}};

// The nominal last theta is 177.5 degrees, but 35 points end at 172.5.
constexpr DegreeGrid grid_leaf{{{{35, 2.5f, 177.5f, 5.0f}, phi_coarse}, empty, empty}};
// Sub-range 1 is the single vertical orientation; its point carries a 5 x 360 degree cell.
constexpr DegreeGrid grid_trunk{
    {{{1, 0.0f, 0.0f, 5.0f}, {1, 0.0f, 0.0f, 360.0f}}, {{35, 5.0f, 175.0f, 5.0f}, phi_coarse}, empty}};

const DegreeGrid& branch_degrees(int code) {
    switch (code) {
        case 1:
        case 2: return grid_1_2;
        case 3: return grid_3;
        case 4:
        case 5: return grid_4_5;
        case 6: return grid_6;
        case 7:
        case 8:
        case 9: return grid_7_9;
        case 10: return grid_10;
        case 11: return grid_11;
        case 12: return grid_12;
        case 13: return grid_13;
        case 14: return grid_14;
        case 17: return grid_17_branch;
        case 18: return grid_18_branch;
        // A code given a density but no case here would silently be sampled on the fallback grid,
        // so the two switches must be extended together.
        default: return grid_fallback;
    }
}

const DegreeGrid& degrees_of(OrientationFamily family, int code) {
    switch (family) {
        case OrientationFamily::branch: return branch_degrees(code);
        case OrientationFamily::needle:
            if (code == 17) return grid_17_needle;
            // Tested before the branch lookup, which would otherwise return the branch grid for
            // 18.
            if (code == 18) return grid_fallback;
            return branch_degrees(code);
        case OrientationFamily::leaf: return grid_leaf;
        case OrientationFamily::trunk: return grid_trunk;
    }
    return grid_fallback;
}

GridRange radians(const Degrees& d) { return {d.count, d.start * degree, d.stop * degree, d.step * degree}; }

}  // namespace

OrientationGrid orientation_grid(OrientationFamily family, int code) {
    const DegreeGrid& d = degrees_of(family, code);
    OrientationGrid grid;
    for (std::size_t k = 0; k < grid.sub.size(); ++k) {
        grid.sub[k] = {radians(d[k].theta), radians(d[k].phi)};
    }
    return grid;
}

// With start 30 and step 1 degree, point 61 is 60 steps plus the start, which rounds to exactly
// 1.5707964f, so the pi/2 end-point case applies there.
float grid_angle(const GridRange& r, int j) {
    // For the grids here both the product and the sum are exact in double: one rounding only.
    return static_cast<float>(static_cast<double>(j - 1) * static_cast<double>(r.step) +
                              static_cast<double>(r.start));
}

WeightedOrientations::WeightedOrientations(const OrientationSubrange& sub,
                                           const std::function<float(float)>& density)
    : azimuths_(sub.phi) {
    // Returning here leaves count() at 0 and never calls the density, so an invalid code does not
    // stop the run on an empty sub-range.
    if (sub.theta.count == 0 || sub.phi.count == 0) return;
    for (int j = 1; j <= sub.theta.count; ++j) {
        const float theta = grid_angle(sub.theta, j);
        const float pdf = density(theta);
        // Dropped rows leave no gap, so a row index is not a theta point number. With 36 azimuths
        // from 2.5 degrees in steps of 5, item 40 is the second kept row at azimuth point 5, or
        // 22.5 degrees.
        if (pdf > 0.0f) rows_.push_back({theta, pdf});
    }
}

}  // namespace tarven
