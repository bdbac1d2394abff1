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

// The specific density of the soil's solid particles (g/cm3) that the soil mixing model assumes;
// a bulk density must lie below it.
inline constexpr float soil_solid_density = 2.66f;
// The frequencies (GHz) the soil mixing model is fitted to.
inline constexpr float soil_mixing_lowest_frequency = 0.3f, soil_mixing_highest_frequency = 1.3f;

// Moist unfrozen soil at 0.3 to 1.3 GHz: the semi-empirical mixing model (IEEE Trans. Geosci.
// Remote Sens. 33(3), 803-807, 1995, doi:10.1109/36.387598, corrected in 33(6), 1340, 1995)
// from the volumetric moisture mv, sand and clay (percent) and the dry bulk density (g/cm3), with pure
// water relaxing at the soil temperature. The loss is returned with a positive sign, as
// eps_soil returns it. A soil temperature at or below 0 is error 40.
cfloat eps_soil_mixing(float mv, float sand, float clay, float bulk_density, float frequency,
                       float temperature);
// The published regression of its effective conductivity of the soil water (S/m), linear in sand,
// clay and bulk density: negative for soils far sandier than those it was fitted to.
float soil_mixing_conductivity_regression(float sand, float clay, float bulk_density);
// The effective conductivity the model uses: the regression, or 0 where it is negative (a soil
// water without conduction loss rather than one with a gain).
float soil_mixing_conductivity(float sand, float clay, float bulk_density);

// Fresh or saline water: a Debye relaxation with an ionic conductivity loss; salinity in
// parts per thousand.
cfloat eps_water(float temperature, float salinity, float frequency);

// Pure water at temperature t: its static permittivity and its relaxation time (s), as the
// water model uses them. The relaxation time is fitted as 2 pi tau, which the vegetation model
// takes as it is (its free water relaxes at 1 / (2 pi tau)).
float pure_water_static_permittivity(float t);
float pure_water_two_pi_relaxation_time(float t);
float pure_water_relaxation_time(float t);

}  // namespace tarven
