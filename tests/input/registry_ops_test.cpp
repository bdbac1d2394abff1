#include "input/registry_ops.hpp"

#include <gtest/gtest.h>

#include "common/stop.hpp"

namespace tarven {
namespace {

int stop_code(const std::function<void()>& action) {
    try {
        action();
    } catch (const Stop& stop) {
        return stop.error_code;
    }
    return 0;
}

TEST(Loop, CountsTheValuesOfARange) {
    struct Case {
        float start, stop, step;
        int count;
    };
    const Case cases[] = {
        {10, 50, 10, 5},    {10, 55, 10, 6},     // stop off the grid: one value beyond it (60)
        {10, 50.5f, 10, 5},                      // within 0.1 step of the grid point: no extra value
        {10, 50.9f, 10, 5}, {10, 51.5f, 10, 6},  // more than 0.1 step beyond it: one value more
        {10, 59, 10, 6},    {10, 10, 0, 1},      // zero step with stop equal to start
        {0, 1, 0.1f, 11},                        // 0.1 is not exact in binary; still 11 values
        {10, 5, 1, -4},                          // stop below start: a count below 1, never varies
        {50, 10, -10, 5},                        // a descending range mirrors the ascending rule
        {50, 5, -10, 6},    {1.25f, 9.6f, 4.175f, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loop(c.start, c.stop, c.step), c.count) << c.start << " " << c.stop << " " << c.step;
    }
}

TEST(Loop, ZeroStepWithDifferentStopIsError20) {
    EXPECT_EQ(stop_code([] { loop(10, 20, 0); }), 20);
}

TEST(SetFlag, AcceptsOnlyZeroAndOne) {
    EXPECT_FALSE(set_flag(0));
    EXPECT_TRUE(set_flag(1));
    for (int code : {2, -1, 9}) EXPECT_EQ(stop_code([code] { set_flag(code); }), 15);
}

class RegistryTest : public ::testing::Test {
protected:
    FArray<bool, 50> l_configure;
    Registry reg;
    FArray<cfloat, 24> c_dielectric;
};

TEST_F(RegistryTest, StepAddsTheStepInSinglePrecision) {
    reg.leaf.delta(4) = 0.1f;
    float expected = 0.0f;
    for (int index = 2; index <= 11; ++index) {
        step(18, index, l_configure, reg, c_dielectric);
        expected += 0.1f;
    }
    EXPECT_EQ(reg.leaf.value(4), expected);
    EXPECT_NE(reg.leaf.value(4), 1.0f);
}

TEST_F(RegistryTest, TableVariablesTakeTheirRowsAndResetToTheFirst) {
    reg.sensor.tabled(2) = true;
    reg.sensor.table(1, 2) = 1.25f;
    reg.sensor.table(2, 2) = 5.3f;
    reg.sensor.start(2) = 1.25f;  // set by the reader to table entry 1
    step(2, 2, l_configure, reg, c_dielectric);
    EXPECT_EQ(reg.sensor.value(2), 5.3f);
    reset(2, l_configure, reg, c_dielectric);
    EXPECT_EQ(reg.sensor.value(2), 1.25f);
}

TEST_F(RegistryTest, VariablesMapToTheirGroupElements) {
    // 30, 31, 32 are soil, vegetation, water temperature; r_environ stores soil, water, vegetation.
    reg.environ.delta(1) = 1;
    reg.environ.delta(2) = 2;
    reg.environ.delta(3) = 3;
    step(30, 2, l_configure, reg, c_dielectric);
    step(31, 2, l_configure, reg, c_dielectric);
    step(32, 2, l_configure, reg, c_dielectric);
    step(32, 3, l_configure, reg, c_dielectric);
    EXPECT_EQ(reg.environ.value(1), 1);
    EXPECT_EQ(reg.environ.value(2), 4);
    EXPECT_EQ(reg.environ.value(3), 3);
    reg.br6.delta(5) = 7;
    step(57, 2, l_configure, reg, c_dielectric);
    EXPECT_EQ(reg.br6.value(5), 7);
    EXPECT_EQ(current_value(reg, 57), 7);
}

TEST_F(RegistryTest, PermittivityTableVariablesWriteCDielectric) {
    reg.c_eps_vect(1, eps_column::leaf) = cfloat(10.5f, -3.25f);
    reg.c_eps_vect(2, eps_column::leaf) = cfloat(12.0f, -4.0f);
    reg.leaf.delta(1) = 0.1f;
    // Without its table selected, variable 15 is the leaf moisture.
    step(15, 2, l_configure, reg, c_dielectric);
    EXPECT_EQ(reg.leaf.value(1), 0.1f);
    EXPECT_EQ(c_dielectric(medium::leaf), cfloat());

    l_configure(configure::permittivity_table(constituent::leaf)) = true;
    step(15, 2, l_configure, reg, c_dielectric);
    EXPECT_EQ(c_dielectric(medium::leaf), cfloat(12.0f, -4.0f));
    EXPECT_EQ(c_dielectric(medium::conjugate(medium::leaf)), cfloat(12.0f, 4.0f));
    EXPECT_EQ(reg.leaf.value(1), 0.1f);
    reset(15, l_configure, reg, c_dielectric);
    EXPECT_EQ(c_dielectric(medium::leaf), cfloat(10.5f, -3.25f));
}

TEST_F(RegistryTest, GroundTableWritesTheSurfacesPermittivityAndSnowAlwaysUsesItsTable) {
    // The ground table stands for a soil or a standing-water surface: a row reaches both.
    l_configure(configure::permittivity_table(constituent::ground)) = true;
    reg.c_eps_vect(3, eps_column::ground) = cfloat(20.0f, -2.0f);
    step(3, 3, l_configure, reg, c_dielectric);
    for (const int element : {medium::soil, medium::water}) {
        EXPECT_EQ(c_dielectric(element), cfloat(20.0f, -2.0f));
        EXPECT_EQ(c_dielectric(medium::conjugate(element)), cfloat(20.0f, 2.0f));
    }
    EXPECT_EQ(c_dielectric(medium::trunk), cfloat());
    reg.c_eps_vect(1, eps_column::ground) = cfloat(5.0f, -0.5f);
    reset(3, l_configure, reg, c_dielectric);
    EXPECT_EQ(c_dielectric(medium::water), cfloat(5.0f, -0.5f));

    reg.c_eps_vect(2, eps_column::snow) = cfloat(1.5f, -0.01f);
    step(61, 2, l_configure, reg, c_dielectric);
    EXPECT_EQ(c_dielectric(medium::snow), cfloat(1.5f, -0.01f));
}

TEST_F(RegistryTest, VariableNumbersOutsideTheRegistryAreErrors) {
    EXPECT_EQ(stop_code([&] { step(0, 2, l_configure, reg, c_dielectric); }), 30);
    EXPECT_EQ(stop_code([&] { step(62, 2, l_configure, reg, c_dielectric); }), 30);
    EXPECT_EQ(stop_code([&] { reset(0, l_configure, reg, c_dielectric); }), 35);
    EXPECT_EQ(stop_code([&] { reset(62, l_configure, reg, c_dielectric); }), 35);
}

TEST_F(RegistryTest, LoopCountersHonourThePermittivityTables) {
    for (int e = 1; e <= 3; ++e) reg.soil.count(e) = 4;
    reg.water.count(1) = 4;
    reg.environ.count(1) = 4;
    reg.environ.count(2) = 4;
    reg.environ.count(3) = 4;
    reg.trunk.count(1) = 4;
    reg.trunk.count(2) = 4;
    reg.sensor.count(1) = 5;
    reg.sensor.count(2) = 3;
    reg.i_eps_num(medium::soil) = 7;
    reg.i_eps_num(medium::trunk) = 6;
    FArray2<int, variable_count, 2> i_count;

    set_loop_counter(reg, l_configure, i_count);
    EXPECT_EQ(i_count(1, 1), 5);
    EXPECT_EQ(i_count(2, 1), 3);
    EXPECT_EQ(i_count(3, 1), 4);
    EXPECT_EQ(i_count(9, 1), 4);
    EXPECT_EQ(i_count(61, 1), 0);  // no snow table

    l_configure(configure::permittivity_table(constituent::ground)) = true;
    l_configure(configure::permittivity_table(constituent::trunk)) = true;
    set_loop_counter(reg, l_configure, i_count);
    EXPECT_EQ(i_count(3, 1), 7);
    for (int j : {6, 7, 8, 30, 32}) EXPECT_EQ(i_count(j, 1), 1) << j;
    EXPECT_EQ(i_count(31, 1), 4);  // vegetation temperature still sweeps
    EXPECT_EQ(i_count(9, 1), 6);
    EXPECT_EQ(i_count(11, 1), 1);
}

}  // namespace
}  // namespace tarven
