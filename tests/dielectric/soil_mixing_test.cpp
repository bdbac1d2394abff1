// The soil mixing model for 0.3 to 1.3 GHz (Peplinski, Ulaby and Dobson, IEEE Trans. Geosci.
// Remote Sens. 33(3), 1995, corrected in 33(6)) against its formulas evaluated here in double
// precision, its limits, and its selection by the permittivity stage.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "common/stop.hpp"
#include "dielectric/dielectric.hpp"
#include "dielectric/models.hpp"

namespace tarven {
namespace {

struct Soil {
    double mv;            // cm3/cm3
    double sand, clay;    // percent
    double bulk_density;  // g/cm3
    double temperature;   // degrees C
};

// eps' + j eps'' of the mixing model, from the paper's formulas with pure water after Klein and
// Swift (static permittivity) and Stogryn (2 pi tau).
std::complex<double> mixing_model(const Soil& soil, double f_ghz) {
    const double s = soil.sand / 100, c = soil.clay / 100, rho_b = soil.bulk_density, t = soil.temperature;
    const double rho_s = 2.66, alpha = 0.65, eps_0 = 8.854e-12, pi = 3.14159265358979323846;
    const double eps_solid = std::pow(1.01 + 0.44 * rho_s, 2) - 0.062;
    const double beta_real = 1.2748 - 0.519 * s - 0.152 * c;
    const double beta_imag = 1.33797 - 0.603 * s - 0.166 * c;
    const double sigma_eff = 0.0467 + 0.2204 * rho_b - 0.4111 * s + 0.6614 * c;
    const double eps_w0 = 87.134 - 0.1949 * t - 0.01276 * t * t + 0.0002491 * t * t * t;
    const double two_pi_tau = 1.1109e-10 - 3.824e-12 * t + 6.938e-14 * t * t - 5.096e-16 * t * t * t;
    const double hz = f_ghz * 1e9;
    const double x = two_pi_tau * hz;
    const double fw_real = 4.9 + (eps_w0 - 4.9) / (1 + x * x);
    const double dry = 1 + rho_b / rho_s * (std::pow(eps_solid, alpha) - 1);
    if (soil.mv == 0) return {1.15 * std::pow(dry, 1 / alpha) - 0.68, 0.0};
    const double fw_imag =
        x * (eps_w0 - 4.9) / (1 + x * x) + sigma_eff / (2 * pi * eps_0 * hz) * (rho_s - rho_b) / (rho_s * soil.mv);
    const double real =
        1.15 * std::pow(dry + std::pow(soil.mv, beta_real) * std::pow(fw_real, alpha) - soil.mv, 1 / alpha) - 0.68;
    // [mv^beta'' eps''_fw^alpha]^(1/alpha), written as mv^(beta''/alpha) eps''_fw.
    const double imag = std::pow(soil.mv, beta_imag / alpha) * fw_imag;
    return {real, imag};
}

cfloat model(const Soil& soil, double f_ghz) {
    return eps_soil_mixing(static_cast<float>(soil.mv), static_cast<float>(soil.sand), static_cast<float>(soil.clay),
                           static_cast<float>(soil.bulk_density), static_cast<float>(f_ghz),
                           static_cast<float>(soil.temperature));
}

// From sand to clay, dry to wet, loose to compact, cold to warm.
constexpr Soil soils[] = {
    {0.05, 90.0, 3.0, 1.60, 20.0},  // dry sand
    {0.15, 51.5, 13.4, 1.40, 10.0},  // sandy loam
    {0.25, 30.6, 13.5, 1.30, 23.0},  // loam
    {0.30, 17.2, 19.0, 1.20, 5.0},   // silt loam
    {0.40, 5.0, 47.4, 1.10, 30.0},   // silty clay
    {0.50, 2.0, 60.0, 1.00, 15.0},   // wet clay
};
constexpr double frequencies[] = {0.3, 0.44, 0.8, 1.25};

TEST(SoilMixingModel, AgreesWithThePaperFormulasInDoublePrecision) {
    for (const Soil& soil : soils) {
        for (const double f : frequencies) {
            const std::complex<double> expected = mixing_model(soil, f);
            const cfloat actual = model(soil, f);
            // Single precision through a dozen operations, powers among them: a few parts in 1e6.
            const double tolerance = 1e-5;
            EXPECT_NEAR(actual.real(), expected.real(), tolerance * expected.real()) << soil.mv << " " << f;
            EXPECT_NEAR(actual.imag(), expected.imag(), tolerance * expected.imag()) << soil.mv << " " << f;
        }
    }
}

TEST(SoilMixingModel, DrySoilIsTheSolidParticlesInAir) {
    // mv = 0: eps' = 1.15 [1 + rho_b / rho_s (eps_s^alpha - 1)]^(1/alpha) - 0.68 with
    // eps_s = (1.01 + 0.44 rho_s)^2 - 0.062, no loss, whatever the texture and the frequency.
    for (const double rho_b : {1.0, 1.4, 1.8}) {
        const double eps_s = std::pow(1.01 + 0.44 * 2.66, 2) - 0.062;
        const double dry = 1.15 * std::pow(1 + rho_b / 2.66 * (std::pow(eps_s, 0.65) - 1), 1 / 0.65) - 0.68;
        for (const double f : frequencies) {
            const cfloat eps = model({0.0, 40.0, 20.0, rho_b, 20.0}, f);
            EXPECT_NEAR(eps.real(), dry, 1e-5 * dry) << rho_b;
            EXPECT_EQ(eps.imag(), 0.0f);
            // and the moist soil tends to it as mv -> 0.
            const cfloat nearly_dry = model({1e-6, 40.0, 20.0, rho_b, 20.0}, f);
            EXPECT_NEAR(nearly_dry.real(), dry, 1e-4);
            // The loss vanishes as mv^(beta''/alpha - 1), about mv^0.64 here: slowly.
            EXPECT_GT(nearly_dry.imag(), 0.0f);
            EXPECT_LT(nearly_dry.imag(), 0.01f * model({0.05, 40.0, 20.0, rho_b, 20.0}, f).imag());
        }
    }
    // 1.4 g/cm3 by hand: 1.15 * 1.911258^(1/0.65) - 0.68.
    EXPECT_NEAR(model({0.0, 40.0, 20.0, 1.4, 20.0}, 0.44).real(), 2.4353f, 2e-4f);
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

TEST(PureWater, TheWaterModelsStaticPermittivityAndRelaxationTime) {
    for (const double t : {0.5, 10.0, 20.0, 35.0}) {
        const double static_permittivity = 87.134 - 0.1949 * t - 0.01276 * t * t + 0.0002491 * t * t * t;
        const double relaxation_time =
            (1.1109e-10 - 3.824e-12 * t + 6.938e-14 * t * t - 5.096e-16 * t * t * t) / (2 * 3.14159265358979323846);
        EXPECT_NEAR(pure_water_static_permittivity(static_cast<float>(t)), static_permittivity,
                    1e-6 * static_permittivity);
        EXPECT_NEAR(pure_water_relaxation_time(static_cast<float>(t)), relaxation_time, 1e-6 * relaxation_time);
    }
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
