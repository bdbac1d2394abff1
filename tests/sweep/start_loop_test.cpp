#include "sweep/start_loop.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "common/stop.hpp"
#include "input/registry_ops.hpp"
#include "run/run.hpp"

namespace tarven {
namespace {

class SweepTest : public ::testing::Test {
protected:
    std::unique_ptr<Records> records = std::make_unique<Records>();
    std::ostringstream console_text;
    Console console{console_text};
    CycleSwitches cycle;
    Registry& reg = records->registry;
    SweepState& sweep = records->sweep;
    Configuration& config = records->config;

    SweepTest() {
        config.l_surface_type(surface::soil) = true;  // a soil surface
        reg.sensor.value(1) = 30.0f;
        reg.sensor.value(2) = 5.0f;
        for (int j = 1; j <= 60; ++j) with_variable(reg, j, [](auto& g, int e) { g.count(e) = 1; });
    }

    // Variable j as a range of `count` values from `start` by `step`, at loop `level`.
    void sweep_variable(int j, int count, int level, float start = 0.0f, float step = 1.0f) {
        with_variable(reg, j, [&](auto& g, int e) {
            g.count(e) = count;
            g.start(e) = g.value(e) = start;
            g.delta(e) = step;
        });
        sweep.i_nest(j, 2) = level;
    }
    void present(int k) { config.l_configure(configure::present(k)) = true; }

    void next() {
        start_loop(cycle, config, reg, records->dielectric, sweep, console);
        sweep.l_flags(flag::first_cycle_done) = true;  // the writer sets it after the header
    }
    void begin() {
        reset_sweep(cycle, sweep);
        next();
    }
    // Runs every combination; returns the new_family switch of each cycle.
    std::vector<bool> run_all(const std::function<void()>& each = [] {}) {
        std::vector<bool> families;
        reset_sweep(cycle, sweep);
        while (cycle.more_combinations) {
            next();
            families.push_back(cycle.new_family);
            each();
        }
        return families;
    }
    bool flag_set(int i) const { return sweep.l_flags(i); }
};

TEST_F(SweepTest, NothingVariesGivesOneCycle) {
    sweep_variable(1, 5, 0);  // several values, but level 0: never swept
    EXPECT_EQ(run_all(), std::vector<bool>{true});
    EXPECT_FALSE(flag_set(flag::varies(1)));
    EXPECT_EQ(reg.sensor.value(1), 0.0f);
}

TEST_F(SweepTest, OdometerCarriesIntoTheOuterLevel) {
    sweep_variable(1, 3, 1, 20.0f, 10.0f);
    sweep_variable(2, 2, 2, 1.0f, 4.0f);
    sweep_variable(13, 4, 0);  // level 0 does not change the number of cycles
    std::vector<std::pair<float, float>> values;
    const auto families = run_all([&] { values.emplace_back(reg.sensor.value(1), reg.sensor.value(2)); });
    EXPECT_EQ(families, (std::vector<bool>{true, false, false, true, false, false}));
    const std::vector<std::pair<float, float>> expected = {{20, 1}, {30, 1}, {40, 1},
                                                           {20, 5}, {30, 5}, {40, 5}};
    EXPECT_EQ(values, expected);
    EXPECT_EQ(reg.trunk.value(3), 0.0f);
    EXPECT_EQ(console_text.str().find("stepping"), std::string::npos);
}

TEST_F(SweepTest, VariablesOfOneLevelAdvanceTogether) {
    sweep_variable(4, 4, 1, 1.0f, 1.0f);
    sweep_variable(5, 4, 1, 10.0f, 5.0f);
    sweep_variable(2, 2, 2, 1.0f, 1.0f);
    std::vector<std::pair<float, float>> values;
    std::vector<std::string> consoles;
    const auto families = run_all([&] {
        values.emplace_back(reg.surface.value(1), reg.surface.value(2));
        consoles.push_back(console_text.str());
        console_text.str("");
    });
    EXPECT_EQ(families.size(), 8u);
    EXPECT_EQ(values[3], std::make_pair(4.0f, 25.0f));
    EXPECT_EQ(values[4], std::make_pair(1.0f, 10.0f));
    EXPECT_EQ(consoles[1], " stepping: j = 4\n k = 5\n");
    EXPECT_EQ(consoles[3], " stepping: j = 4\n k = 5\n");
    EXPECT_EQ(consoles[4], " resetting: j = 4\n k = 5\n");
    EXPECT_EQ(consoles[5], " stepping: j = 4\n k = 5\n");
}

TEST_F(SweepTest, VariablesOfOneLevelMustHaveTheSameNumberOfValues) {
    sweep_variable(4, 4, 1);
    sweep_variable(5, 3, 1);
    reset_sweep(cycle, sweep);
    try {
        next();
        ADD_FAILURE();
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.diagnostic,
                  "tarven: parameter_nesting.input: variables 4 and 5 share loop level 1 but have 4 "
                  "and 3 values; variables of one level must have the same number of values");
    }
}

TEST_F(SweepTest, FirstCycleSetsEveryApplicableSwitch) {
    present(constituent::trunk);
    present(constituent::leaf);
    begin();
    EXPECT_TRUE(cycle.crown_present);
    EXPECT_TRUE(cycle.new_family);
    for (int i : {123, 124, 125, 126, 129, 134, 131, 139, 143}) EXPECT_TRUE(flag_set(i)) << i;
    // No water, snow, needles or branches.
    for (int i : {127, 155, 135, 138, 130, 147, 158, 171}) EXPECT_FALSE(flag_set(i)) << i;
    EXPECT_EQ(console_text.str(), "");  // the driver prints the banner
}

TEST_F(SweepTest, LookAngleStepRecomputesGroundAndLayersButNoPermittivity) {
    present(constituent::trunk);
    present(constituent::br1);
    present(constituent::needle);
    sweep_variable(1, 3, 1);
    begin();
    next();
    for (int i : {124, 125, 126, 129, 130, 138}) EXPECT_TRUE(flag_set(i)) << i;
    for (int i : {123, 127, 131, 135, 143, 147, 134, 142, 158}) EXPECT_FALSE(flag_set(i)) << i;
    EXPECT_TRUE(sweep.l_flag_swap(1, 1));
    EXPECT_TRUE(sweep.l_flag_swap(1, 2));  // advanced in the first call as well
}

TEST_F(SweepTest, SnowThicknessStepRecomputesOnlyTheGround) {
    present(constituent::trunk);
    present(constituent::leaf);
    config.l_surface_type(surface::snow) = true;
    sweep_variable(60, 2, 1);
    begin();
    EXPECT_TRUE(flag_set(flag::permittivity(medium::snow)));  // snow permittivity on the first call only
    next();
    for (int i = flag::first_recompute; i <= flag::last_recompute; ++i) {
        EXPECT_EQ(flag_set(i), i == flag::ground_stage) << i;
    }
}

TEST_F(SweepTest, DensityStepsReweightWithoutScattering) {
    present(constituent::trunk);
    present(constituent::leaf);
    sweep_variable(10, 2, 1);  // tree density
    sweep_variable(17, 2, 2);  // leaf number density
    begin();
    next();
    EXPECT_TRUE(flag_set(flag::trunk_stage));
    EXPECT_FALSE(flag_set(flag::trunk_scattering));
    EXPECT_FALSE(flag_set(flag::crown_stage));
    next();
    EXPECT_TRUE(flag_set(flag::crown_stage));
    EXPECT_FALSE(flag_set(flag::leaf_scattering));
}

TEST_F(SweepTest, AbsentLayersRunOnTheFirstCycleOnly) {
    sweep_variable(1, 2, 1);
    begin();
    EXPECT_FALSE(cycle.crown_present);
    EXPECT_TRUE(flag_set(flag::trunk_stage));
    EXPECT_TRUE(flag_set(flag::crown_stage));
    EXPECT_FALSE(flag_set(flag::trunk_scattering));
    next();
    EXPECT_FALSE(flag_set(flag::trunk_stage));
    EXPECT_FALSE(flag_set(flag::crown_stage));
    EXPECT_TRUE(flag_set(flag::ground_stage));
}

TEST_F(SweepTest, PermittivityTablesNeverRunTheirModels) {
    present(constituent::trunk);
    config.l_configure(configure::permittivity_table(constituent::ground)) = true;
    config.l_configure(configure::permittivity_table(constituent::trunk)) = true;
    reg.i_eps_num(medium::soil) = 3;
    reg.c_eps_vect(2, eps_column::ground) = cfloat(7.0f, -1.0f);
    sweep_variable(30, 4, 2);  // soil temperature: one value with a ground table
    sweep.i_nest(3, 2) = 1;
    begin();
    EXPECT_FALSE(flag_set(flag::permittivity_stage));
    EXPECT_FALSE(flag_set(flag::varies(30)));
    EXPECT_TRUE(flag_set(flag::varies(3)));
    next();
    EXPECT_EQ(records->dielectric.c_dielectric(medium::soil), cfloat(7.0f, -1.0f));
    EXPECT_TRUE(flag_set(flag::ground_stage));
    EXPECT_FALSE(flag_set(flag::permittivity_stage));
}

TEST_F(SweepTest, RadarQuantities) {
    reg.sensor.value(1) = 40.0f;
    reg.sensor.value(2) = 5.3f;
    begin();
    const float hz = 5.3f * 1.0e9f;
    EXPECT_EQ(sweep.radar.frequency, hz);
    EXPECT_EQ(sweep.radar.wavelength, 299790016.0f / hz);
    EXPECT_EQ(sweep.radar.k0, 2.0f * 3.1415927f / (299790016.0f / hz));
    const float theta = 3.1415927f / 180.0f * 40.0f;
    EXPECT_EQ(sweep.radar.theta, theta);
    EXPECT_EQ(sweep.radar.mu, static_cast<float>(std::cos(static_cast<double>(theta))));
    EXPECT_EQ(sweep.radar.sin_theta, static_cast<float>(std::sin(static_cast<double>(theta))));
}

// The walk through the sweep: start_sweep and next_combination visit the combinations of the
// nested loops in their order, and skipping n combinations lands where n steps do, with the
// same recompute switches, as a shard or a continued run starts further on.
TEST_F(SweepTest, TheWalkVisitsEveryCombinationAndASkipLandsWhereTheStepsDo) {
    sweep_variable(1, 3, 1, 20.0f, 10.0f);                   // look angle 20, 30, 40 innermost
    sweep_variable(3, 2, 2, 0.1f, 0.1f);                     // soil moisture 0.1, 0.2 outside it
    const auto fresh = std::make_unique<Records>(*records);  // as the readers leave them
    std::vector<std::pair<float, float>> visited;
    cycle = start_sweep(*records, console);
    visited.emplace_back(reg.sensor.value(1), current_value(reg, 3));
    while (cycle.more_combinations) {
        next_combination(cycle, *records, console);
        visited.emplace_back(reg.sensor.value(1), current_value(reg, 3));
    }
    const std::vector<std::pair<float, float>> expected{{20.0f, 0.1f}, {30.0f, 0.1f}, {40.0f, 0.1f},
                                                        {20.0f, 0.2f}, {30.0f, 0.2f}, {40.0f, 0.2f}};
    ASSERT_EQ(visited.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        EXPECT_FLOAT_EQ(visited[n].first, expected[n].first) << n;
        EXPECT_FLOAT_EQ(visited[n].second, expected[n].second) << n;
    }
    for (int skipped = 0; skipped < 6; ++skipped) {
        SCOPED_TRACE(skipped);
        const auto stepped_records = std::make_unique<Records>(*fresh);
        const auto skipping_records = std::make_unique<Records>(*fresh);
        Records &stepped = *stepped_records, &skipping = *skipping_records;
        CycleSwitches by_steps = start_sweep(stepped, console);
        for (int k = 0; k < skipped; ++k) next_combination(by_steps, stepped, console);
        CycleSwitches by_skip;
        reset_sweep(by_skip, skipping.sweep);
        skip_combinations(by_skip, skipping, skipped + 1);
        EXPECT_FLOAT_EQ(skipping.registry.sensor.value(1), expected[static_cast<std::size_t>(skipped)].first);
        EXPECT_FLOAT_EQ(current_value(skipping.registry, 3),
                        expected[static_cast<std::size_t>(skipped)].second);
        EXPECT_EQ(by_skip.more_combinations, by_steps.more_combinations);
        EXPECT_EQ(by_skip.new_family, by_steps.new_family);
        for (int i = flag::first_recompute; i <= flag::last_recompute; ++i)
            EXPECT_EQ(skipping.sweep.l_flags(i), stepped.sweep.l_flags(i)) << "switch " << i;
    }
}

}  // namespace
}  // namespace tarven
