// The values of a swept variable: walked as the sweep's own steps form them, and written as the
// decimals the deck means.
#include "input/swept_values.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/decimal_text.hpp"

namespace tarven {
namespace {

class SweptValuesTest : public ::testing::Test {
protected:
    FArray<bool, 50> l_configure;
    Registry reg;
    FArray<cfloat, 24> c_dielectric;

    static constexpr int soil_moisture = 3;
    static constexpr int snow_permittivity = 61;

    void soil_moisture_range(float start, float step, int count, int decimals) {
        reg.soil.start(1) = start;
        reg.soil.value(1) = start;
        reg.soil.delta(1) = step;
        reg.soil.count(1) = count;
        reg.soil.source(1).decimals = decimals;
    }

    std::vector<float> walked(int j) const {
        std::vector<float> values;
        walk_variable(j, l_configure, reg, [&](int index, float v) {
            EXPECT_EQ(index, static_cast<int>(values.size()) + 1);
            values.push_back(v);
            return true;
        });
        return values;
    }

    // The values the sweep itself takes: reset, then one step per value.
    std::vector<float> swept(int j, int count) {
        std::vector<float> values;
        reset(j, l_configure, reg, c_dielectric);
        for (int index = 1; index <= count; ++index) {
            if (index > 1) step(j, index, l_configure, reg, c_dielectric);
            values.push_back(table_permittivity(j, l_configure) != nullptr
                                 ? c_dielectric(table_permittivity(j, l_configure)->element).real()
                                 : current_value(reg, j));
        }
        return values;
    }
};

TEST_F(SweptValuesTest, WalkFormsTheValuesAsTheSweepDoes) {
    soil_moisture_range(0.1f, 0.05f, 6, 2);
    EXPECT_EQ(walked(soil_moisture), swept(soil_moisture, 6));

    reg.sensor.tabled(2) = true;
    reg.sensor.count(2) = 3;
    for (int row = 1; row <= 3; ++row) reg.sensor.table(row, 2) = 1.25f * static_cast<float>(row);
    reg.sensor.start(2) = reg.sensor.table(1, 2);
    EXPECT_EQ(walked(2), (std::vector<float>{1.25f, 2.5f, 3.75f}));
    EXPECT_EQ(walked(2), swept(2, 3));

    reg.i_eps_num(medium::snow) = 2;
    reg.c_eps_vect(1, eps_column::snow) = cfloat(1.6f, -0.01f);
    reg.c_eps_vect(2, eps_column::snow) = cfloat(1.85f, -0.02f);
    EXPECT_EQ(walked(snow_permittivity), (std::vector<float>{1.6f, 1.85f}));
    EXPECT_EQ(walked(snow_permittivity), swept(snow_permittivity, 2));
}

TEST_F(SweptValuesTest, WalkStopsWhenAskedTo) {
    soil_moisture_range(0.0f, 1.0f, 100, 0);
    int calls = 0;
    walk_variable(soil_moisture, l_configure, reg, [&](int index, float) {
        ++calls;
        return index < 3;
    });
    EXPECT_EQ(calls, 3);
}

// 0.10 to 0.35 by 0.05: the sixth value the sweep forms is 0.35000002, a float above 0.35; it is
// still the 0.35 the deck means.
TEST_F(SweptValuesTest, ARangeIsWrittenAsTheDecimalsItMeans) {
    soil_moisture_range(0.1f, 0.05f, 6, 2);
    const std::vector<float> values = walked(soil_moisture);
    ASSERT_EQ(values.size(), 6u);
    EXPECT_NE(values[5], 0.35f);
    const char* meant[] = {"0.1", "0.15", "0.2", "0.25", "0.3", "0.35"};
    for (int index = 1; index <= 6; ++index) {
        EXPECT_EQ(swept_value_text(soil_moisture, index, values[index - 1], l_configure, reg),
                  meant[index - 1]);
    }
}

// 0 to 15 by 0.001: single-precision addition drifts by more than half a step. A value that still
// rounds to the meant thousandths is written as them; one nearer another thousandth as the value
// it reached.
TEST_F(SweptValuesTest, ARangeThatDriftedIsWrittenAsTheValueItReached) {
    const int count = 15001;
    soil_moisture_range(0.0f, 0.001f, count, 3);
    int drifted = 0;
    walk_variable(soil_moisture, l_configure, reg, [&](int index, float v) {
        const int thousandths = index - 1;
        char meant[32];
        std::snprintf(meant, sizeof meant, "%d.%03d", thousandths / 1000, thousandths % 1000);
        char rounded[32];
        std::snprintf(rounded, sizeof rounded, "%.3f", static_cast<double>(v));
        const std::string text = swept_value_text(soil_moisture, index, v, l_configure, reg);
        if (std::string(rounded) == meant) {
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(meant, nullptr)) << meant;
            EXPECT_LE(decimals_of(text), 3) << text;
        } else {
            ++drifted;
            EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << meant << " drifted to " << text;
            EXPECT_EQ(text, decimal_text(v, 3));
        }
        return true;
    });
    EXPECT_GT(drifted, 0);
    EXPECT_LT(drifted, count / 2);
}

TEST_F(SweptValuesTest, TablesAndPermittivitiesAreWrittenWithTheirDecimals) {
    reg.sensor.tabled(2) = true;
    reg.sensor.count(2) = 2;
    reg.sensor.table(1, 2) = 5.3f;
    reg.sensor.table(2, 2) = 1.0f / 3.0f;  // no decimal with the table's 2 decimals reads back as it
    reg.sensor.source(2).decimals = 2;
    EXPECT_EQ(written_decimals(2, l_configure, reg), 2);
    EXPECT_EQ(swept_value_text(2, 1, 5.3f, l_configure, reg), "5.3");
    EXPECT_EQ(swept_value_text(2, 2, 1.0f / 3.0f, l_configure, reg), "0.33333334");

    // A permittivity from a table, whatever the decimals of the quantity it replaces.
    reg.soil.source(1).decimals = 1;
    l_configure(configure::permittivity_table(constituent::ground)) = true;
    EXPECT_EQ(written_decimals(soil_moisture, l_configure, reg), permittivity_table_decimals);
    EXPECT_EQ(swept_value_text(soil_moisture, 2, 12.375f, l_configure, reg), "12.375");
    EXPECT_EQ(swept_value_text(snow_permittivity, 1, 1.6f, l_configure, reg), "1.6");
}

}  // namespace
}  // namespace tarven
