#pragma once
// Permittivity models. Results are eps' - j eps'' unless stated otherwise; temperatures
// in degrees C, frequencies in GHz.
#include "common/numbers.hpp"

namespace tarven {

// Vegetation: a non-dispersive residual plus free saline water and bound water, weighted
// by volume fractions of the gravimetric moisture mg (moisture only) or of the volumetric
// moisture derived from mg and the dry-material density rho (g/cm3).
cfloat epsveg_mg_1(float mg, float temperature, float frequency);
cfloat epsveg_mg_2(float mg, float rho, float temperature, float frequency);

// Moist unfrozen soil from its volumetric moisture mv, sand and clay (percent): a
// polynomial in mv with coefficients linear in sand and clay, interpolated in frequency.
// The loss is returned with a positive sign (eps' + j eps'') for ordinary soils. A soil
// temperature at or below 0 is error 40.
cfloat eps_soil(float mv, float sand, float clay, float frequency, float temperature);

// Fresh or saline water: a Debye relaxation with an ionic conductivity loss; salinity in
// parts per thousand.
cfloat eps_water(float temperature, float salinity, float frequency);

}  // namespace tarven
