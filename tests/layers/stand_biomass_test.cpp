// The stand's dry biomass by hand: a cylinder's volume times its number per unit ground area
// and its dry density, in the units each constituent's sizes are given in.
#include "layers/stand_biomass.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/console.hpp"
#include "common/stop.hpp"

namespace tarven {
namespace {

constexpr double pi = 3.14159265358979323846;

// kg/m2 to t/ha.
double t_ha(double kg_m2) { return kg_m2 * 10.0; }

struct Stand {
    Configuration config;
    Registry registry;
    Stand() {
        registry.canopy.value(1) = 0.1f;   // trees per m2
        registry.canopy.value(2) = 8.0f;   // crown height, m
        registry.canopy.value(3) = 15.0f;  // trunk height, m
        registry.trunk.value(2) = 0.6f;    // trunk dry density, g/cm3
        registry.trunk.value(3) = 30.0f;   // trunk diameter, cm
    }
    void add(int k, Group<5>& g, float density, float number, float diameter_cm, float extent) {
        config.l_configure(configure::present(k)) = true;
        g.value(2) = density;
        g.value(3) = number;
        g.value(4) = diameter_cm;
        g.value(5) = extent;
    }
};

TEST(StandBiomass, EachConstituentIsItsNumberTimesItsVolumeTimesItsDryDensity) {
    Stand s;
    s.config.l_configure(configure::present(constituent::trunk)) = true;
    s.add(constituent::br2, s.registry.br2, 0.45f, 5.0f, 1.0f, 0.5f);        // 1 cm x 0.5 m branches
    s.add(constituent::leaf, s.registry.leaf, 0.4f, 400.0f, 5.0f, 0.02f);    // 5 cm discs 0.2 mm thick
    s.add(constituent::needle, s.registry.ndl, 0.35f, 9000.0f, 0.1f, 6.0f);  // 1 mm x 6 cm needles
    // The trunks' and the branches' dry densities are the deck's under the dry-density form.
    s.config.l_configure(configure::dry_density_model(constituent::trunk)) = true;
    s.config.l_configure(configure::dry_density_model(constituent::br2)) = true;
    const StandBiomass b = stand_biomass(s.config, s.registry);

    const double trunks = t_ha(0.1 * pi * 0.15 * 0.15 * 15.0 * 600.0);
    const double branches = t_ha(5.0 * 8.0 * pi * 0.005 * 0.005 * 0.5 * 450.0);
    const double leaves = t_ha(400.0 * 8.0 * pi * 0.025 * 0.025 * 0.0002 * 300.0);    // foliage default
    const double needles = t_ha(9000.0 * 8.0 * pi * 0.0005 * 0.0005 * 0.06 * 300.0);  // foliage default
    EXPECT_NEAR(b.parts[0], trunks, 1e-5 * trunks);
    EXPECT_NEAR(b.parts[2], branches, 1e-5 * branches);
    EXPECT_NEAR(b.parts[7], leaves, 1e-5 * leaves);
    EXPECT_NEAR(b.parts[8], needles, 1e-5 * needles);
    EXPECT_EQ(b.parts[1], 0.0);  // absent branch class 1
    EXPECT_NEAR(b.total(), trunks + branches + leaves + needles, 1e-5 * b.total());
    EXPECT_FALSE(b.default_density[0]);
    EXPECT_FALSE(b.default_density[2]);
    EXPECT_TRUE(b.default_density[7]);
    EXPECT_TRUE(b.default_density[8]);
    EXPECT_FALSE(b.default_density[1]);  // absent: no density at all
}

TEST(StandBiomass, DefaultDensitiesStandInWhereThePermittivityFormReadsNone) {
    const struct {
        bool dry_density_form, table;
        double density;
    } cases[] = {
        {false, false, default_wood_dry_density},  // the moisture form
        {true, false, 0.6},                        // the dry-density form: the deck's
        {true, true, default_wood_dry_density},    // a permittivity table replaces the model
    };
    for (const auto& c : cases) {
        Stand s;
        s.config.l_configure(configure::present(constituent::trunk)) = true;
        s.config.l_configure(configure::dry_density_model(constituent::trunk)) = c.dry_density_form;
        s.config.l_configure(configure::permittivity_table(constituent::trunk)) = c.table;
        const double expected = t_ha(0.1 * pi * 0.15 * 0.15 * 15.0 * c.density * 1000.0);
        const StandBiomass b = stand_biomass(s.config, s.registry);
        EXPECT_NEAR(b.parts[0], expected, 1e-5 * expected);
        EXPECT_EQ(b.default_density[0], c.density == default_wood_dry_density);
    }
}

// A stand whose sizes put its biomass beyond single precision stops, naming the constituent.
TEST(StandBiomass, ABiomassBeyondSinglePrecisionIsAnInputProblem) {
    Stand s;
    s.add(constituent::br1, s.registry.br1, 0.5f, 3e38f, 1e3f, 1e30f);
    try {
        stand_biomass(s.config, s.registry);
        ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
        EXPECT_NE(stop.diagnostic.find("the biomass of the branch1 is beyond single precision"),
                  std::string::npos)
            << stop.diagnostic;
    }
}

// Two parts that each fit single precision but not together: the stand's total is beyond it.
TEST(StandBiomass, PartsThatDoNotFitTogetherAreAnInputProblem) {
    Stand s;
    // 1 branch of 2 m across and L m long per m3 of an 8 m crown, at 500 kg/m3: 8 pi L 500 kg/m2,
    // 2.0e38 t/ha for L = 1.6e33 m; two such classes sum beyond 3.4e38.
    s.add(constituent::br1, s.registry.br1, 0.5f, 1.0f, 200.0f, 1.6e33f);
    s.add(constituent::br2, s.registry.br2, 0.5f, 1.0f, 200.0f, 1.6e33f);
    s.config.l_configure(configure::present(constituent::br2)) = false;
    const double one = t_ha(8.0 * pi * 1.0 * 1.6e33 * 500.0);
    const double alone = stand_biomass(s.config, s.registry).parts[1];
    EXPECT_NEAR(alone, one, 1e-5 * one);
    s.config.l_configure(configure::present(constituent::br2)) = true;
    try {
        stand_biomass(s.config, s.registry);
        ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
        const std::string part = list_directed(static_cast<float>(alone));
        EXPECT_NE(
            stop.diagnostic.find("the biomass of the stand is beyond single precision: its parts (t/ha) "
                                 "branch1 " +
                                 part + ", branch2 " + part + ": far outside what a stand holds"),
            std::string::npos)
            << stop.diagnostic;
    }
}

// Where the trunk layer averages over the diameter histogram, the stems are the histogram's
// classes: each class's share of the trees is its density times its width, its height
// follows from its diameter.
TEST(StandBiomass, HistogramTrunksSumOverTheirClasses) {
    Stand s;
    s.config.l_configure(configure::present(constituent::trunk)) = true;
    s.config.l_configure(configure::distribution_1(constituent::trunk)) = true;
    s.config.i_pdf_size(9) = 1;
    TrunkHistogram& h = s.config.trunk_hist;
    h.bins = 2;
    h.diameter(1) = 6.0f, h.density(1) = 0.1f, h.width(1) = 4.0f;
    h.diameter(2) = 20.0f, h.density(2) = 0.05f, h.width(2) = 12.0f;
    const auto height = [](double d) {  // the height law of the trunk sizes
        return d < 8.0 ? 0.683 * d + 0.1437 + 0.01517 * d * d - 0.00221 * d * d * d
                       : std::pow(10.0, 0.8688 * std::log10(10.0 + 0.0795));
    };
    const double volume = 0.4 * pi * 0.03 * 0.03 * height(6.0) + 0.6 * pi * 0.1 * 0.1 * height(20.0);
    const double expected = t_ha(0.1 * volume * default_wood_dry_density * 1000.0);
    EXPECT_NEAR(stand_biomass(s.config, s.registry).parts[0], expected, 1e-5 * expected);
}

}  // namespace
}  // namespace tarven
