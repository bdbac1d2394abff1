#include "dielectric/dielectric.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <memory>

#include "common/stop.hpp"
#include "dielectric/models.hpp"
#include "input/registry_ops.hpp"
#include "support/tdr_relation.hpp"

namespace tarven {
namespace {

constexpr double pi_d = 3.14159265358979323846;

void expect_near(cfloat actual, cfloat expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.real(), expected.real(), tolerance) << what;
    EXPECT_NEAR(actual.imag(), expected.imag(), tolerance) << what;
}

TEST(VegetationModel, DryMaterialIsTheResidualAlone) {
    EXPECT_EQ(epsveg_mg_1(0.0f, 20.0f, 5.0f), cfloat(1.7f, 0.0f));
    EXPECT_EQ(epsveg_mg_2(0.0f, 0.5f, 20.0f, 5.0f), cfloat(1.7f, 0.0f));
}

TEST(VegetationModel, MoistWoodAtCBand) {
    expect_near(epsveg_mg_1(0.5f, 20.0f, 5.0f), cfloat(14.37f, -4.77f), 0.01f);
    expect_near(epsveg_mg_2(0.5f, 0.5f, 20.0f, 5.0f), cfloat(18.97f, -6.22f), 0.01f);
}

TEST(VegetationModel, LossGrowsTowardsLowFrequencyFromIonicConduction) {
    const cfloat low = epsveg_mg_1(0.5f, 20.0f, 0.5f);
    const cfloat mid = epsveg_mg_1(0.5f, 20.0f, 5.0f);
    EXPECT_LT(low.imag(), mid.imag());
    EXPECT_GT(low.real(), mid.real());
}

TEST(WaterModel, PureAndSeaWaterAtCBand) {
    expect_near(eps_water(20.0f, 0.0f, 5.0f), cfloat(74.24f, -20.21f), 0.01f);
    expect_near(eps_water(20.0f, 35.0f, 5.0f), cfloat(67.38f, -35.06f), 0.01f);
}

// --- Water: limits and published values --------------------------------------------------

// Frequencies far below and far above the relaxation of water (about 9 to 50 GHz from 0 to
// 60 C): 10 kHz and 10 PHz, far enough that the Debye terms are within 1e-4 of their limits.
constexpr float static_frequency = 1e-5f, optical_frequency = 1e7f;

// The static permittivity of pure water measured in "Dielectric constant of water from 0 to
// 100 C", J. Res. Natl. Bur. Stand. 56(1), 1956, its table. The model's static permittivity is the
// fit of the sea-water model (IEEE Trans. Antennas Propag. 25(1), 104-111, 1977,
// doi:10.1109/TAP.1977.1141539), which that paper gives to about 1 %.
TEST(WaterModel, StaticLimitIsTheMeasuredPermittivityOfPureWater) {
    struct Measured {
        float temperature, permittivity;
    };
    const Measured measured[] = {
        {0.0f, 87.74f}, {10.0f, 83.83f}, {20.0f, 80.10f}, {25.0f, 78.30f}, {30.0f, 76.55f}};
    for (const Measured& m : measured) {
        const cfloat eps = eps_water(m.temperature, 0.0f, static_frequency);
        EXPECT_NEAR(eps.real(), m.permittivity, 0.01f * m.permittivity) << m.temperature;
        // Pure water has no conduction: the loss vanishes with the frequency.
        EXPECT_LT(-eps.imag(), 1e-3f) << m.temperature;
        EXPECT_LE(eps.imag(), 0.0f) << m.temperature;
        // The helper the soil mixing model uses is this limit.
        EXPECT_NEAR(pure_water_static_permittivity(m.temperature), eps.real(), 1e-5f * eps.real());
    }
}

// Above the relaxation the permittivity falls to the high-frequency value of the single-relaxation
// fits, 4.9 (Microwave Remote Sensing: Active and Passive, vol. III, Artech House, 1986,
// appendix E), which neither temperature nor salinity changes, and the loss vanishes.
TEST(WaterModel, HighFrequencyLimitIsTheOpticalPermittivity) {
    for (const float t : {0.0f, 20.0f, 40.0f})
        for (const float s : {0.0f, 10.0f, 35.0f}) {
            const cfloat eps = eps_water(t, s, optical_frequency);
            EXPECT_NEAR(eps.real(), 4.9f, 1e-4f) << t << " " << s;
            EXPECT_NEAR(eps.imag(), 0.0f, 1e-3f) << t << " " << s;
        }
}

// A single Debye relaxation traces a semicircle in the complex plane, centred on the real axis
// midway between the static and high-frequency permittivities, with its top at the relaxation
// frequency ("Dispersion and absorption in dielectrics", J. Chem. Phys. 9(4), 341-351, 1941,
// doi:10.1063/1.1750906). The limits are those of the model itself; the relaxation frequency is
// found as the frequency of the top, and compared with 1 / (2 pi tau) of the relaxation times
// measured in "Complex permittivity of water as a function of frequency and temperature",
// J. Chem. Eng. Data 34(4), 371-374, 1989, doi:10.1021/je00058a001: 17.67 ps at 0 C, 8.27 ps at
// 25 C (the saline-water relaxation-time fit the model uses, IEEE Trans. Microwave Theory Tech.
// 19(8), 733-736, 1971, agrees to a few percent).
TEST(WaterModel, PureWaterTracesTheDebyeSemicircle) {
    struct Relaxation {
        float temperature;
        double tau;  // s, measured; 0: none quoted
    };
    const Relaxation cases[] = {
        {0.0f, 17.67e-12}, {10.0f, 0.0}, {25.0f, 8.27e-12}, {40.0f, 0.0}, {60.0f, 0.0}};
    for (const Relaxation& c : cases) {
        const float t = c.temperature;
        const double es = eps_water(t, 0.0f, static_frequency).real();
        const double einf = eps_water(t, 0.0f, optical_frequency).real();
        const double centre = (es + einf) / 2, radius = (es - einf) / 2;
        for (const float f : {0.1f, 1.0f, 5.0f, 10.0f, 20.0f, 40.0f, 100.0f, 300.0f}) {
            const std::complex<double> eps(eps_water(t, 0.0f, f));
            EXPECT_NEAR(std::abs(eps - centre), radius, 1e-5 * es) << t << " C, " << f << " GHz";
            EXPECT_LT(eps.imag(), 0.0) << t << " C, " << f << " GHz";
        }
        // The top of the circle, eps' = centre, by bisection in log f (eps' falls with f).
        double low = 0.1, high = 1000.0;
        for (int step = 0; step < 60; ++step) {
            const double mid = std::sqrt(low * high);
            (eps_water(t, 0.0f, static_cast<float>(mid)).real() > centre ? low : high) = mid;
        }
        const cfloat top = eps_water(t, 0.0f, static_cast<float>(low));
        EXPECT_NEAR(-top.imag(), radius, 1e-4 * radius) << t;
        EXPECT_NEAR(pure_water_relaxation_time(t), 1.0 / (2 * pi_d * low * 1e9),
                    1e-4 / (2 * pi_d * low * 1e9));
        if (c.tau > 0.0) {
            EXPECT_NEAR(low, 1.0 / (2 * pi_d * c.tau) / 1e9, 0.03 * low) << t;
        }
    }
}

// The relaxation speeds up with temperature (the hydrogen-bond network loosens): the relaxation
// time falls over the whole range of water temperatures.
TEST(WaterModel, RelaxationTimeFallsWithTemperature) {
    for (float t = 0.0f; t < 60.0f; t += 5.0f) {
        EXPECT_GT(pure_water_relaxation_time(t), pure_water_relaxation_time(t + 5.0f)) << t;
    }
}

// The conductivity of standard sea water of practical salinity 35 at 15 C and one atmosphere is
// 4.2914 S/m, the reference of the Practical Salinity Scale 1978 (UNESCO, Technical Papers in
// Marine Science 36, 1981). Far below the relaxation the loss of saline water is its ionic
// conduction, sigma / (2 pi eps_0 f): it grows as 1 / f and gives back the conductivity. The
// saline-water fit the model uses (IEEE Trans. Microwave Theory Tech. 19(8), 733-736, 1971) is
// good to about 1 % there.
TEST(WaterModel, LowFrequencyLossIsTheConductivityOfSeaWater) {
    const double eps_0 = 8.8541878128e-12;  // F/m
    const auto sigma = [&](float t, float s, double f_ghz) {
        return -eps_water(t, s, static_cast<float>(f_ghz)).imag() * 2 * pi_d * eps_0 * f_ghz * 1e9;
    };
    EXPECT_NEAR(sigma(15.0f, 35.0f, 1e-3), 4.2914, 0.01 * 4.2914);
    for (const float s : {5.0f, 35.0f, 60.0f}) {
        // 1 / f: the product with f is the same at 1 and 2 MHz.
        EXPECT_NEAR(sigma(20.0f, s, 1e-3), sigma(20.0f, s, 2e-3), 1e-4 * sigma(20.0f, s, 1e-3)) << s;
        // Ions move faster in warmer water.
        EXPECT_GT(sigma(25.0f, s, 1e-3), sigma(5.0f, s, 1e-3)) << s;
    }
}

// Dissolved ions add conduction loss, which dominates below the relaxation, and bind water
// molecules, which lowers the static permittivity (Aqueous Dielectrics, Chapman and Hall, 1973).
TEST(WaterModel, SaltRaisesTheLowFrequencyLossAndLowersTheStaticPermittivity) {
    for (const float t : {0.0f, 15.0f, 30.0f}) {
        for (float s = 0.0f; s < 40.0f; s += 5.0f) {
            SCOPED_TRACE(testing::Message() << t << " C, salinity " << s);
            for (const float f : {0.5f, 1.4f, 3.0f}) {
                EXPECT_LT(eps_water(t, s + 5.0f, f).imag(), eps_water(t, s, f).imag()) << f << " GHz";
            }
            EXPECT_LT(eps_water(t, s + 5.0f, static_frequency).real(),
                      eps_water(t, s, static_frequency).real());
        }
    }
}

// --- Soil: the polynomial model of "Microwave dielectric behavior of wet soil: empirical models and
// experimental observations", IEEE Trans. Geosci. Remote Sens. GE-23(1), 25-34, 1985,
// doi:10.1109/TGRS.1985.289497, fitted at 1.4 to 18 GHz to five soils of about these textures
// (sand, clay in percent).
struct Texture {
    float sand, clay;
};
constexpr Texture fitted_soils[] = {
    {51.5f, 13.4f}, {42.0f, 8.5f}, {30.6f, 13.5f}, {17.2f, 19.0f}, {5.0f, 47.4f}};

// At 1.4 GHz, the grid frequency next to the range of the TDR calibration relation of soil
// moisture (Water Resour. Res. 16(3), 574-582, 1980, doi:10.1029/WR016i003p00574), the moisture
// read back from the model's eps' by the TDR relation is the soil's. Clays hold bound water that
// the TDR relation does not describe (the silty clay reads 0.08 drier), so only the soils with at
// most 20 % clay are compared; for them the two fits agree to 0.03, within the spread of the TDR
// relation's soils and the scatter of the fit, allowed here as 0.04.
TEST(SoilModel, MoistureFromTheTdrRelationAtLBand) {
    for (const Texture& soil : fitted_soils) {
        if (soil.clay > 20.0f) continue;
        for (const float mv : {0.1f, 0.2f, 0.3f, 0.4f}) {
            const cfloat eps = eps_soil(mv, soil.sand, soil.clay, 1.4f, 20.0f);
            EXPECT_NEAR(tdr_moisture(eps.real()), mv, 0.04) << soil.sand << " % sand, mv " << mv;
        }
    }
}

// Water has a far larger permittivity and loss than the soil minerals: both rise with the
// moisture at every frequency of the fit.
TEST(SoilModel, PermittivityAndLossRiseWithMoisture) {
    for (const Texture& soil : fitted_soils)
        for (const float f : {1.4f, 3.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 14.0f, 16.0f, 18.0f}) {
            cfloat previous = eps_soil(0.05f, soil.sand, soil.clay, f, 20.0f);
            for (float mv = 0.1f; mv <= 0.501f; mv += 0.05f) {
                const cfloat eps = eps_soil(mv, soil.sand, soil.clay, f, 20.0f);
                EXPECT_GT(eps.real(), previous.real()) << soil.sand << " % sand, " << f << " GHz, mv " << mv;
                EXPECT_GT(eps.imag(), previous.imag()) << soil.sand << " % sand, " << f << " GHz, mv " << mv;
                previous = eps;
            }
        }
}

TEST(SoilModel, FrequencyInterpolation) {
    const auto soil = [](float f) { return eps_soil(0.3f, 30.0f, 30.0f, f, 15.0f); };
    const cfloat mid = (soil(4.0f) + soil(6.0f)) / 2.0f;
    expect_near(soil(5.0f), mid, 1e-5f * std::abs(mid));
    EXPECT_EQ(soil(1.0f), soil(1.4f));
    EXPECT_EQ(soil(18.5f), soil(18.0f));
    EXPECT_EQ(soil(30.0f), soil(18.0f));
    // 18 GHz reached through the last interval equals the tabulated entry.
    expect_near(soil(18.0f), soil(17.9999f), 1e-3f);
}

TEST(SoilModel, FrozenSoilIsError40) {
    for (float t : {0.0f, -5.0f}) {
        try {
            eps_soil(0.2f, 40.0f, 20.0f, 5.0f, t);
            ADD_FAILURE() << t;
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.error_code, 40);
        }
    }
    EXPECT_NO_THROW(eps_soil(0.2f, 40.0f, 20.0f, 5.0f, 0.1f));
}

class DielectricStage : public ::testing::Test {
protected:
    std::unique_ptr<Records> records = std::make_unique<Records>();
    Registry& reg = records->registry;
    Configuration& config = records->config;
    FArray<bool, 175>& l_flags = records->sweep.l_flags;
    FArray<cfloat, 24>& eps = records->dielectric.c_dielectric;

    DielectricStage() {
        reg.sensor.value(2) = 5.0f;
        reg.environ.value(1) = 15.0f;
        reg.environ.value(2) = 10.0f;
        reg.environ.value(3) = 20.0f;
    }
    void run() { dielectric(reg, config, l_flags, eps); }
};

TEST_F(DielectricStage, EveryVegetationMemberUsesItsOwnInputsAndModelSwitch) {
    struct Member {
        int element, constituent, first_variable;
    };
    const Member members[] = {
        {medium::needle, constituent::needle, 20}, {medium::leaf, constituent::leaf, 15},
        {medium::trunk, constituent::trunk, 9},    {medium::br1, constituent::br1, 25},
        {medium::br2, constituent::br2, 33},       {medium::br3, constituent::br3, 38},
        {medium::br4, constituent::br4, 43},       {medium::br5, constituent::br5, 48},
        {medium::br6, constituent::br6, 53}};
    float mg = 0.3f;
    for (const Member& m : members) {
        with_variable(reg, m.first_variable, [&](auto& g, int e) { g.value(e) = mg; });
        const int dry_density = m.first_variable == 9 ? 11 : m.first_variable + 1;
        with_variable(reg, dry_density, [&](auto& g, int e) { g.value(e) = 0.4f + mg / 10; });
        mg += 0.05f;
        l_flags(flag::permittivity(m.element)) = true;
    }
    // Every other member with the dry-density model.
    for (std::size_t n = 0; n < std::size(members); n += 2) {
        config.l_configure(configure::dry_density_model(members[n].constituent)) = true;
    }
    run();
    for (std::size_t n = 0; n < std::size(members); ++n) {
        const Member& m = members[n];
        const float member_mg = current_value(reg, m.first_variable);
        const float rho = current_value(reg, m.first_variable == 9 ? 11 : m.first_variable + 1);
        const cfloat expected =
            n % 2 == 0 ? epsveg_mg_2(member_mg, rho, 20.0f, 5.0f) : epsveg_mg_1(member_mg, 20.0f, 5.0f);
        EXPECT_EQ(eps(m.element), expected) << m.element;
        EXPECT_EQ(eps(medium::conjugate(m.element)), std::conj(expected)) << m.element;
    }
}

TEST_F(DielectricStage, SoilLossIsStoredNegativeAndOnlySwitchedMediaChange) {
    reg.soil.value(1) = 0.25f;
    reg.soil.value(2) = 40.0f;
    reg.soil.value(3) = 20.0f;
    eps(medium::water) = cfloat(1.0f, -2.0f);
    eps(medium::conjugate(medium::water)) = cfloat(3.0f, 4.0f);  // untouched while its switch is clear
    l_flags(flag::permittivity(medium::soil)) = true;
    run();
    const cfloat soil = eps_soil(0.25f, 40.0f, 20.0f, 5.0f, 15.0f);
    ASSERT_GT(soil.imag(), 0.0f);
    EXPECT_EQ(eps(medium::soil), std::conj(soil));
    EXPECT_EQ(eps(medium::conjugate(medium::soil)), soil);
    EXPECT_EQ(eps(medium::water), cfloat(1.0f, -2.0f));
    EXPECT_EQ(eps(medium::conjugate(medium::water)), cfloat(3.0f, 4.0f));

    l_flags(flag::permittivity(medium::water)) = true;
    reg.water.value(1) = 35.0f;
    run();
    EXPECT_EQ(eps(medium::water), eps_water(10.0f, 35.0f, 5.0f));
}

TEST_F(DielectricStage, SnowTableValueGoesThroughTheSignRule) {
    eps(medium::snow) = cfloat(1.5f, 0.02f);
    l_flags(flag::permittivity(medium::snow)) = true;
    run();
    EXPECT_EQ(eps(medium::snow), cfloat(1.5f, -0.02f));
    EXPECT_EQ(eps(medium::conjugate(medium::snow)), cfloat(1.5f, 0.02f));
}

}  // namespace
}  // namespace tarven
