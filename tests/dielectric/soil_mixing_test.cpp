// The soil mixing model for 0.3 to 1.3 GHz (IEEE Trans. Geosci. Remote Sens. 33(3), 803-807, 1995,
// doi:10.1109/36.387598, corrected in 33(6), 1340, doi:10.1109/36.477187) against a published
// relation of moist soils, its limits, and its selection by the permittivity stage.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "common/stop.hpp"
#include "dielectric/dielectric.hpp"
#include "dielectric/models.hpp"
#include "support/tdr_relation.hpp"

namespace tarven {
namespace {

struct Soil {
    double mv;            // cm3/cm3
    double sand, clay;    // percent
    double bulk_density;  // g/cm3
    double temperature;   // degrees C
};

cfloat model(const Soil& soil, double f_ghz) {
    return eps_soil_mixing(static_cast<float>(soil.mv), static_cast<float>(soil.sand),
                           static_cast<float>(soil.clay), static_cast<float>(soil.bulk_density),
                           static_cast<float>(f_ghz), static_cast<float>(soil.temperature));
}

// From sand to clay, dry to wet, loose to compact, cold to warm.
constexpr Soil soils[] = {
    {0.05, 90.0, 3.0, 1.60, 20.0},   // dry sand
    {0.15, 51.5, 13.4, 1.40, 10.0},  // sandy loam
    {0.25, 30.6, 13.5, 1.30, 23.0},  // loam
    {0.30, 17.2, 19.0, 1.20, 5.0},   // silt loam
    {0.40, 5.0, 47.4, 1.10, 30.0},   // silty clay
    {0.50, 2.0, 60.0, 1.00, 15.0},   // wet clay
};
constexpr double frequencies[] = {0.3, 0.44, 0.8, 1.25};

// The moisture read back from the model's eps' by the TDR calibration relation of soil moisture
// (Water Resour. Res. 16(3), 574-582, 1980, doi:10.1029/WR016i003p00574) is the soil's, for the
// loams and clays of the fit at bulk densities 1.2 to 1.6 g/cm3. The two empirical relations were
// fitted to different soils: the mixing model reads up to about 0.07 wetter for the sandiest loam,
// so 0.08 is allowed; a wrong exponent or factor moves the reading by far more.
TEST(SoilMixingModel, MoistureFromTheTdrRelation) {
    for (const Soil& soil : soils) {
        if (soil.sand > 60.0) continue;  // the dry sand lies outside the soils of the fit
        for (const double mv : {0.1, 0.2, 0.3, 0.4})
            for (const double rho_b : {1.2, 1.4, 1.6})
                for (const double f : frequencies) {
                    const cfloat eps = model({mv, soil.sand, soil.clay, rho_b, soil.temperature}, f);
                    EXPECT_NEAR(tdr_moisture(eps.real()), mv, 0.08)
                        << soil.sand << " % sand, mv " << mv << ", " << rho_b << " g/cm3, " << f << " GHz";
                }
    }
}

// Dry soil is the solid particles in air: no loss, a permittivity that rises with the bulk
// density from that of air towards that of the solid particles, which the dielectric mixing
// model of wet soil (IEEE Trans. Geosci. Remote Sens. GE-23(1), 35-46, 1985,
// doi:10.1109/TGRS.1985.289498) gives as 4.7; the linear adjustment of the real part at
// 0.3-1.3 GHz keeps that limit to 1 %.
TEST(SoilMixingModel, DrySoilIsTheSolidParticlesInAir) {
    for (const double f : frequencies) {
        double previous = 1.0;
        // Below about 0.43 g/cm3 the linear adjustment takes eps' under 1 (see the conformance table).
        for (const double rho_b : {0.5, 1.0, 1.4, 1.8, 2.2, 2.6}) {
            const cfloat eps = model({0.0, 40.0, 20.0, rho_b, 20.0}, f);
            EXPECT_GT(eps.real(), previous) << rho_b;
            EXPECT_EQ(eps.imag(), 0.0f);
            previous = eps.real();
            // The moist soil tends to it as mv -> 0.
            const cfloat nearly_dry = model({1e-6, 40.0, 20.0, rho_b, 20.0}, f);
            EXPECT_NEAR(nearly_dry.real(), eps.real(), 1e-4);
            // The loss vanishes as mv^(beta''/alpha - 1), about mv^0.64 here: slowly.
            EXPECT_GT(nearly_dry.imag(), 0.0f);
            EXPECT_LT(nearly_dry.imag(), 0.01f * model({0.05, 40.0, 20.0, rho_b, 20.0}, f).imag());
        }
        // No pores: the solid itself, whatever the texture.
        for (const Soil& soil : soils) {
            const float solid = model({0.0, soil.sand, soil.clay, 2.6599, 20.0}, f).real();
            EXPECT_NEAR(solid, 4.7f, 0.01f * 4.7f) << soil.sand;
            EXPECT_LT(previous, solid);
        }
    }
}

TEST(SoilMixingModel, PermittivityAndLossRiseWithMoisture) {
    for (const Soil& soil : soils) {
        for (const double f : frequencies) {
            cfloat previous = model({0.0, soil.sand, soil.clay, soil.bulk_density, soil.temperature}, f);
            for (double mv = 0.05; mv <= 0.5; mv += 0.05) {
                const cfloat eps = model({mv, soil.sand, soil.clay, soil.bulk_density, soil.temperature}, f);
                EXPECT_GT(eps.real(), previous.real()) << mv << " " << f;
                EXPECT_GT(eps.imag(), previous.imag()) << mv << " " << f;
                previous = eps;
            }
        }
    }
}

TEST(SoilMixingModel, LossFallsWithFrequencyFromConduction) {
    // Below the relaxation of water the conduction term, proportional to 1 / f, dominates.
    for (const Soil& soil : soils) {
        EXPECT_GT(model(soil, 0.3).imag(), model(soil, 0.44).imag());
        EXPECT_GT(model(soil, 0.44).imag(), model(soil, 1.25).imag());
    }
}

// The effective conductivity regression as published (33(6), 1340, 1995), sand and clay as mass
// fractions, computed here in double from its coefficients.
double published_conductivity(double sand, double clay, double rho_b) {
    return 0.0467 + 0.2204 * rho_b - 0.4111 * sand / 100.0 + 0.6614 * clay / 100.0;
}

// The loss of the free water in the model, read back from the soil's: eps'' = mv^(beta''/alpha)
// eps''_fw, with beta'' = 1.33797 - 0.603 S - 0.166 C and alpha = 0.65 as published.
double free_water_loss(const Soil& soil, double f_ghz) {
    const double beta = 1.33797 - 0.603 * soil.sand / 100.0 - 0.166 * soil.clay / 100.0;
    return model(soil, f_ghz).imag() / std::pow(soil.mv, beta / 0.65);
}

// Where the regression is negative (soils far sandier than those of the fit) the model takes the
// conductivity as 0: the free water's loss is then its relaxation alone, the same for every such
// soil and moisture, and below that of a conducting soil. A negative conductivity would lower the
// loss by an amount that differs from soil to soil, and take it below 0 in the wettest.
TEST(SoilMixingModel, ANegativeConductivityRegressionIsTakenAsZero) {
    const Soil podzol{0.2, 95.0, 2.0, 1.4, 15.0};
    ASSERT_LT(published_conductivity(podzol.sand, podzol.clay, podzol.bulk_density), -0.02);
    const Soil sandy[] = {podzol,
                          {0.05, 95.0, 2.0, 1.4, 15.0},
                          {0.4, 98.0, 0.0, 1.4, 15.0},
                          {0.3, 100.0, 0.0, 1.0, 15.0},
                          {0.1, 90.0, 0.0, 1.1, 15.0}};
    for (const double f : frequencies) {
        const double relaxation_alone = free_water_loss(podzol, f);
        for (const Soil& soil : sandy) {
            SCOPED_TRACE(::testing::Message()
                         << soil.sand << " % sand, " << soil.clay << " % clay, " << soil.bulk_density
                         << " g/cm3, mv " << soil.mv << ", " << f << " GHz");
            const double regression = published_conductivity(soil.sand, soil.clay, soil.bulk_density);
            ASSERT_LT(regression, 0.0);
            EXPECT_NEAR(soil_mixing_conductivity_regression(static_cast<float>(soil.sand),
                                                            static_cast<float>(soil.clay),
                                                            static_cast<float>(soil.bulk_density)),
                        regression, 1e-6);
            EXPECT_EQ(soil_mixing_conductivity(static_cast<float>(soil.sand), static_cast<float>(soil.clay),
                                               static_cast<float>(soil.bulk_density)),
                      0.0f);
            EXPECT_GT(model(soil, f).imag(), 0.0f);
            EXPECT_NEAR(free_water_loss(soil, f), relaxation_alone, 1e-4 * relaxation_alone);
        }
        // A soil whose regression is positive keeps it, and its conduction adds to the loss.
        const Soil loam{0.2, 40.0, 20.0, 1.4, 15.0};
        EXPECT_NEAR(soil_mixing_conductivity(40.0f, 20.0f, 1.4f), published_conductivity(40.0, 20.0, 1.4),
                    1e-6);
        EXPECT_GT(free_water_loss(loam, f), 1.1 * relaxation_alone) << f;
    }
}

TEST(SoilMixingModel, FrozenSoilIsError40) {
    for (const float t : {0.0f, -5.0f}) {
        try {
            eps_soil_mixing(0.2f, 40.0f, 20.0f, 1.4f, 0.44f, t);
            ADD_FAILURE() << t;
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.error_code, 40);
        }
    }
    EXPECT_NO_THROW(eps_soil_mixing(0.2f, 40.0f, 20.0f, 1.4f, 0.44f, 0.1f));
}

TEST(SoilMixingModel, SelectedByItsSwitchWithTheBulkDensityAndStoredWithNegativeLoss) {
    auto records = std::make_unique<Records>();
    Registry& reg = records->registry;
    Configuration& config = records->config;
    FArray<cfloat, 24>& eps = records->dielectric.c_dielectric;
    reg.sensor.value(2) = 0.44f;
    reg.environ.value(1) = 12.0f;  // soil
    reg.environ.value(2) = 25.0f;  // water: not the soil's
    reg.soil.value(1) = 0.2f;
    reg.soil.value(2) = 40.0f;
    reg.soil.value(3) = 20.0f;
    records->sweep.l_flags(flag::permittivity(medium::soil)) = true;

    dielectric(reg, config, records->sweep.l_flags, eps);
    const cfloat polynomial = eps_soil(0.2f, 40.0f, 20.0f, 0.44f, 12.0f);
    EXPECT_EQ(eps(medium::soil), std::conj(polynomial));

    config.l_configure(configure::soil_mixing_model) = true;
    config.soil_bulk_density.value = 1.55f;
    dielectric(reg, config, records->sweep.l_flags, eps);
    const cfloat mixing = eps_soil_mixing(0.2f, 40.0f, 20.0f, 1.55f, 0.44f, 12.0f);
    ASSERT_GT(mixing.imag(), 0.0f);
    EXPECT_EQ(eps(medium::soil), std::conj(mixing));
    EXPECT_EQ(eps(medium::conjugate(medium::soil)), mixing);
    EXPECT_NE(mixing, polynomial);
}

}  // namespace
}  // namespace tarven
