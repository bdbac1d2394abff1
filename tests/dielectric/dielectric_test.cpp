#include "dielectric/dielectric.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "common/stop.hpp"
#include "dielectric/models.hpp"
#include "input/registry_ops.hpp"

namespace tarven {
namespace {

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

TEST(WaterModel, PureWaterIsADebyeRelaxation) {
    // Static permittivity 87.134 - 0.1949 T - 0.01276 T^2 + 0.0002491 T^3, high-frequency 4.9,
    // relaxation frequency 1 / (2 pi tau) with 2 pi tau = 1.1109e-10 - ... at T = 10.
    const double t = 10.0;
    const double es = 87.134 - 0.1949 * t - 0.01276 * t * t + 0.0002491 * t * t * t;
    const double two_pi_tau = 1.1109e-10 - 3.824e-12 * t + 6.938e-14 * t * t - 5.096e-16 * t * t * t;
    for (double f : {1.0, 10.0, 30.0}) {
        const double x = two_pi_tau * f * 1e9;
        const cfloat expected(static_cast<float>(4.9 + (es - 4.9) / (1 + x * x)),
                              static_cast<float>(-x * (es - 4.9) / (1 + x * x)));
        expect_near(eps_water(10.0f, 0.0f, static_cast<float>(f)), expected, 2e-4f * expected.real());
    }
}

TEST(SoilModel, GridFrequencyFromTheCoefficientTable) {
    // 4 GHz, 40 % sand, 20 % clay, mv = 0.25, by hand from the 4 GHz row.
    expect_near(eps_soil(0.25f, 40.0f, 20.0f, 4.0f, 20.0f), cfloat(13.343625f, 2.2116875f), 2e-5f);
    // Dry soil: the constant term alone.
    expect_near(eps_soil(0.0f, 40.0f, 20.0f, 4.0f, 20.0f), cfloat(2.427f, 0.084f), 1e-6f);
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
    const Member members[] = {{medium::needle, constituent::needle, 20}, {medium::leaf, constituent::leaf, 15},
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
        const cfloat expected = n % 2 == 0 ? epsveg_mg_2(member_mg, rho, 20.0f, 5.0f)
                                           : epsveg_mg_1(member_mg, 20.0f, 5.0f);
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
