// The crown layer: which constituents it updates, the density-weighted totals that re-weight
// cached per-particle matrices, and the values it refuses.
#include "layers/crown_layer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "common/stop.hpp"
#include "layers/branch_phase.hpp"
#include "polarimetry/polarimetry.hpp"
#include "records/crown_constituents.hpp"

namespace tarven {
namespace {

// These tests fill the records by hand, run the crown layer stage on them and check the matrices,
// the attenuation and the errors that come out. The constructor sets a 1.25 GHz radar at 0.6 rad,
// add_branch makes a branch class present with its inputs and scattering switch, and run passes
// everything to crown_layer. Results stay in the crown records between runs, and the tests of
// density changes and of an absent crown depend on that. Changes to the inputs must therefore come
// before the run that is meant to see them.
class CrownLayerTest : public ::testing::Test {
protected:
    std::unique_ptr<Records> r = std::make_unique<Records>();
    ScatteringWorkers workers{3};  // several threads: results must not depend on them
    std::ostringstream text;
    Console console{text};
    UnconvergedSeries series;
    StageMemo memo;  // none: the stage computes every constituent whose switch is set

    CrownLayerTest() {
        const float theta = 0.6f;
        r->sweep.radar.theta = theta;
        r->sweep.radar.mu = fcos(theta);
        r->sweep.radar.sin_theta = fsin(theta);
        r->sweep.radar.frequency = 1.25e9f;
        r->sweep.radar.k0 = 2.0f * pi * 1.25e9f / speed_of_light;
        r->registry.canopy.value(2) = 6.0f;
        r->registry.sensor.value(1) = 34.4f;
    }
    // Branch class c (1..6) present with its inputs and its scattering switch set.
    void add_branch(int c, float diameter_cm, float length_m, float density, cfloat eps, int code) {
        const CrownConstituent& b = branch_constituent(c);
        r->config.l_configure(configure::present(b.k)) = true;
        r->config.i_pdf(b.pdf_position) = code;
        // The table entry holds a pointer to member, which picks this class's own group in the
        // registry, so one helper serves all six classes.
        Group<5>& g = r->registry.*b.group;
        g.value(3) = density;
        g.value(4) = diameter_cm;
        g.value(5) = length_m;
        // The records hold the conjugate of the permittivity the scattering models take. Callers
        // pass the models' form, with a positive imaginary part, and the error texts show that
        // form too.
        set_permittivity(r->dielectric.c_dielectric, b.medium, std::conj(eps));
        r->sweep.l_flags(b.scattering_flag) = true;
    }
    void run() {
        crown_layer(true, r->config, r->registry, r->dielectric.c_dielectric, r->sweep, r->crown, workers,
                    console, series, memo);
    }
    // After this a run has no constituent to recompute and must work from the matrices already
    // stored.
    void clear_scattering_switches() {
        for (const CrownConstituent& c : crown_constituents) r->sweep.l_flags(c.scattering_flag) = false;
    }
};

TEST_F(CrownLayerTest, TotalsAreTheDensityWeightedSlotsAndTheCrownAttenuates) {
    add_branch(1, 4.0f, 1.5f, 0.5f, cfloat(20.0f, 7.0f), 1);
    // At 1.25 GHz the wavelength is about 24 cm. This branch is 0.05 cm thick and longer than two
    // wavelengths, so it takes the long thin model, while the 4 cm primary branch takes the
    // resonant one. The test thus covers both models in one crown.
    add_branch(5, 0.05f, 1.0f, 200.0f, cfloat(20.0f, 7.0f), 3);
    run();
    const CrownRecords& c = r->crown;
    // Reference computed directly, without the layer, from the same values. The exact match below
    // also shows that the layer undoes the conjugation of the stored permittivity.
    const ConstituentAverages primary =
        branch_phase(1, {4.0f, 1.5f, cfloat(20.0f, 7.0f), 1}, 0.6f, r->sweep.radar.k0, workers, console);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(c.crown_phase(k, crown_slot::br1), primary.phase(k));
        // Slots hold matrices per particle; density enters only in the total, here 0.5 times class
        // 1 plus 200 times class 5. The comparison is exact, so the order of scaling and adding
        // matters.
        Mat4 expected = scaled(c.crown_phase(k, crown_slot::br1), 0.5f);
        add_scaled(expected, c.crown_phase(k, crown_slot::br5), 200.0f);
        EXPECT_EQ(c.crown_phase(k, crown_slot::total), expected) << k;
        EXPECT_GT(c.crown_phase(k, crown_slot::br5)(1, 1), 0.0f);
    }
    // Both directions attenuate; the totals' phase differences of pairs 1 and 4 are flipped.
    for (int d = 1; d <= 2; ++d) {
        EXPECT_GT(c.layer.ext(d)(1, 1), 0.0f);
        EXPECT_LT(c.layer.ext(d)(1, 1), 0.99f);
        EXPECT_LT(c.layer.ext(d)(2, 2), 0.99f);
    }
    EXPECT_EQ(c.crown_spec_p(1), phase_diff(flip_stokes(c.crown_phase(1, crown_slot::total))));
    EXPECT_EQ(c.crown_spec_p(3), phase_diff(c.crown_phase(3, crown_slot::total)));
    EXPECT_NE(text.str().find(" Primary branch, resonant = 1\n"), std::string::npos);
    EXPECT_NE(text.str().find(" 5rd branch, resonant = 0\n"), std::string::npos);
}

TEST_F(CrownLayerTest, DensityChangeReweightsCachedMatricesWithoutScattering) {
    add_branch(2, 1.0f, 0.5f, 5.0f, cfloat(20.0f, 7.0f), 4);
    run();
    // A copy, because the second run overwrites the crown records.
    const CrownRecords before = r->crown;
    clear_scattering_switches();
    // From 5 to 10, so the totals must double while the per-particle slot stays the same. Doubling
    // is exact in floating point, which allows the exact comparisons below.
    r->registry.br2.value(3) = 10.0f;
    // A switch set for an absent constituent updates nothing.
    r->sweep.l_flags(flag::br6_scattering) = true;
    text.str("");
    run();
    // The branch model prints its name and densities when it runs, so an empty console shows that
    // no scattering was computed.
    EXPECT_EQ(text.str(), "");
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(r->crown.crown_phase(k, crown_slot::br2), before.crown_phase(k, crown_slot::br2));
        EXPECT_EQ(r->crown.crown_phase(k, crown_slot::total),
                  scaled(before.crown_phase(k, crown_slot::total), 2.0f));
        EXPECT_EQ(r->crown.crown_phase(k, crown_slot::br6), Mat4{});
    }
    for (int d = 1; d <= 2; ++d) EXPECT_EQ(r->crown.layer.mmats(d), scaled(before.layer.mmats(d), 2.0f));
}

TEST_F(CrownLayerTest, NoCrownIsEmptyAndTransparent) {
    // Run once with a crown first, so that the call without one has old totals and attenuation to
    // replace.
    add_branch(1, 4.0f, 1.5f, 0.5f, cfloat(20.0f, 7.0f), 1);
    run();
    // Called directly because run always passes true. The branch is still configured and its
    // switch still set, so the first argument alone must empty the layer.
    crown_layer(false, r->config, r->registry, r->dielectric.c_dielectric, r->sweep, r->crown, workers,
                console, series, memo);
    Mat4 identity;
    for (int i = 1; i <= 4; ++i) identity(i, i) = 1.0f;
    for (int d = 1; d <= 2; ++d) {
        EXPECT_EQ(r->crown.layer.ext(d), identity);
        EXPECT_EQ(r->crown.layer.mmats(d), CMat2{});
    }
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(r->crown.crown_phase(k, crown_slot::total), Mat4{});
}

TEST_F(CrownLayerTest, TransversePoleFromATableRowStopsNamingTheRow) {
    // The transverse polarisability of a thin cylinder divides by the permittivity plus one, which
    // is zero here.
    add_branch(3, 0.05f, 1.0f, 50.0f, cfloat(-1.0f, 0.0f), 1);
    r->config.l_configure(configure::permittivity_table(constituent::br3)) = true;
    // Together with the table switch above, this makes the message name the dielectric table and
    // its row, not the branch input file.
    r->sweep.i_count(38, 2) = 4;  // the table's fourth row
    try {
        run();
        FAIL() << "no stop";
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.error_code, 0);
        // A search from position 0 that must return 0 is a prefix test: the rest of the message is
        // left free.
        EXPECT_EQ(
            stop.diagnostic.rfind("tarven: dielectric_branch3_table.input:14 (row 4): 3rd-order branches: "
                                  "permittivity (-1, 0)",
                                  0),
            0u)
            << stop.diagnostic;
    }
}

TEST_F(CrownLayerTest, ModelWithoutFiniteResultStopsNamingTheClassAndItsValues) {
    // A long thin branch so long (from a value table) that its forward amplitude overflows.
    add_branch(4, 0.05f, 1.0e37f, 50.0f, cfloat(20.0f, 7.0f), 1);
    try {
        run();
        FAIL() << "no stop";
    } catch (const Stop& stop) {
        EXPECT_EQ(
            stop.diagnostic.rfind(
                "tarven: branch_4th.input: 4th-order branches: diameter (cm) 0.05, branch length (m) 1e+37, "
                "permittivity (20, 7) at 1.25 GHz and look angle 34.4 degrees: ",
                0),
            0u)
            << stop.diagnostic;
    }
}

TEST_F(CrownLayerTest, SeriesStopNamesTheBranchClassAndItsValues) {
    // A 10 m thick branch at 20 GHz: no Bessel table can start above order 500.
    add_branch(2, 999.999f, 1.0f, 5.0f, cfloat(20.0f, 7.0f), 1);
    r->sweep.radar.frequency = 20.0e9f;
    // The wave number must follow the frequency, since the constructor derived it for 1.25 GHz.
    // Now it is about 419 per metre, and with a radius of 5 m the argument is near 2100, far above
    // order 500.
    r->sweep.radar.k0 = 2.0f * pi * 20.0e9f / speed_of_light;
    try {
        run();
        FAIL() << "no stop";
    } catch (const Stop& stop) {
        // The console line is matched only up to the argument, whereas the diagnostic below must
        // match in full.
        EXPECT_EQ(stop.console_line.rfind(" *** real bessel functions of argument ", 0), 0u)
            << stop.console_line;
        EXPECT_EQ(
            stop.diagnostic,
            "tarven: branch_secondary.input: secondary branches: diameter (cm) 999.999, branch length (m) 1, "
            "permittivity (20, 7) at 20 GHz and look angle 34.4 degrees: the cylinder series cannot be "
            "computed for these values");
    }
}

}  // namespace
}  // namespace tarven
