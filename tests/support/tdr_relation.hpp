#pragma once
// The TDR calibration relation of soil moisture ("Electromagnetic determination of soil water
// content: measurements in coaxial transmission lines", Water Resour. Res. 16(3), 574-582, 1980,
// doi:10.1029/WR016i003p00574): for mineral soils
// eps' = 3.03 + 9.3 mv + 146 mv^2 - 76.7 mv^3 at 20 MHz to 1 GHz, a standard error of 0.013 in mv.
// An independent measure of soil moisture for the tests of the soil permittivity models.

namespace tarven {

inline double tdr_permittivity(double mv) { return 3.03 + 9.3 * mv + 146.0 * mv * mv - 76.7 * mv * mv * mv; }

// The moisture that the TDR relation gives for eps' (it rises with mv up to mv = 1.3), by bisection.
inline double tdr_moisture(double eps_real) {
    double low = 0.0, high = 1.0;
    for (int step = 0; step < 60; ++step) {
        const double mid = (low + high) / 2;
        (tdr_permittivity(mid) < eps_real ? low : high) = mid;
    }
    return low;
}

}  // namespace tarven
