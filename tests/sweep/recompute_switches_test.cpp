// The recompute switches against the variables that set them: for every variable, a sweep
// in which only that variable advances sets exactly the switches that list it, over a stand
// where every constituent and every ground medium is present (so that no absence rule
// clears a switch) and no permittivity comes from a table.
#include "sweep/start_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#include "input/registry_ops.hpp"
#include "run/run.hpp"

namespace tarven {
namespace {

// A recompute switch: the variables whose change sets it, and the switches whose being set
// sets it too.
struct SwitchRule {
    int element;
    const char* meaning;
    std::vector<int> variables;
    std::vector<int> also_when = {};
};

const std::vector<SwitchRule> rules = {
    {127, "water permittivity", {2, 8, 32}},
    {131, "soil permittivity", {2, 3, 6, 7, 30}},
    {135, "needle permittivity", {2, 20, 21, 31}},
    {139, "leaf permittivity", {2, 15, 16, 31}},
    {143, "trunk permittivity", {2, 9, 11, 31}},
    {147, "branch class 1 permittivity", {2, 25, 26, 31}},
    {151, "branch class 2 permittivity", {2, 33, 34, 31}},
    {159, "branch class 3 permittivity", {2, 38, 39, 31}},
    {163, "branch class 4 permittivity", {2, 43, 44, 31}},
    {167, "branch class 5 permittivity", {2, 48, 49, 31}},
    {171, "branch class 6 permittivity", {2, 53, 54, 31}},
    {123, "permittivity stage", {}, {127, 131, 135, 139, 143, 147, 151, 159, 163, 167, 171}},
    {124, "ground stage", {1, 2, 3, 4, 5, 6, 7, 8, 30, 32, 60, 61}},
    {129, "trunk scattering", {1, 2, 9, 11, 13, 14, 31, 58, 59}},
    {125, "trunk layer stage", {10}, {129}},
    {130, "branch class 1 scattering", {1, 2, 25, 26, 28, 29, 31}},
    {134, "leaf scattering", {1, 2, 15, 16, 18, 19, 31}},
    {138, "needle scattering", {1, 2, 20, 21, 23, 24, 31}},
    {142, "branch class 2 scattering", {1, 2, 33, 34, 36, 37, 31}},
    {146, "branch class 3 scattering", {1, 2, 38, 39, 41, 42, 31}},
    {150, "branch class 4 scattering", {1, 2, 43, 44, 46, 47, 31}},
    {154, "branch class 5 scattering", {1, 2, 48, 49, 51, 52, 31}},
    {158, "branch class 6 scattering", {1, 2, 53, 54, 56, 57, 31}},
    {126,
     "crown layer stage",
     {12, 17, 22, 27, 35, 40, 45, 50, 55},
     {130, 134, 138, 142, 146, 150, 154, 158}},
    // The snow permittivity is set on the first call only.
    {155, "snow permittivity", {}},
};

// The switches of the block 123..174 that a change of variable j alone must set; the rules
// are in an order where every switch comes after those it depends on.
std::vector<bool> expected_block(int j) {
    std::vector<bool> set(175, false);
    for (const SwitchRule& rule : rules) {
        bool on = std::find(rule.variables.begin(), rule.variables.end(), j) != rule.variables.end();
        for (int other : rule.also_when) on = on || set[static_cast<std::size_t>(other)];
        set[static_cast<std::size_t>(rule.element)] = on;
    }
    return set;
}

const char* meaning(int element) {
    for (const SwitchRule& rule : rules) {
        if (rule.element == element) return rule.meaning;
    }
    return "no recompute switch";
}

TEST(RecomputeSwitches, AdvancingOneVariableSetsExactlyTheSwitchesThatListIt) {
    for (int j = 1; j <= variable_count; ++j) {
        auto records = std::make_unique<Records>();
        Configuration& config = records->config;
        Registry& reg = records->registry;
        SweepState& sweep = records->sweep;
        for (int k = constituent::trunk; k <= constituent::needle; ++k)
            config.l_configure(configure::present(k)) = true;
        for (int s = 1; s <= 3; ++s) config.l_surface_type(s) = true;  // soil, water and a snow layer
        reg.sensor.value(1) = 30.0f;
        reg.sensor.value(2) = 5.0f;
        for (int v = 1; v <= 60; ++v) with_variable(reg, v, [](auto& g, int e) { g.count(e) = 1; });
        // Variable j alone has two values, in the innermost loop.
        if (j == 61) {
            reg.i_eps_num(medium::snow) = 2;
            reg.c_eps_vect(1, eps_column::snow) = cfloat(1.5f, -0.01f);
            reg.c_eps_vect(2, eps_column::snow) = cfloat(1.6f, -0.02f);
        } else {
            with_variable(reg, j, [](auto& g, int e) {
                g.count(e) = 2;
                g.start(e) = g.value(e) = 1.0f;
                g.delta(e) = 1.0f;
            });
        }
        sweep.i_nest(j, 2) = 1;

        std::ostringstream console_text;
        Console console{console_text};
        CycleSwitches cycle;
        reset_sweep(cycle, sweep);
        start_loop(cycle, config, reg, records->dielectric, sweep, console);
        sweep.l_flags(flag::first_cycle_done) = true;
        ASSERT_TRUE(cycle.more_combinations) << "variable " << j;
        start_loop(cycle, config, reg, records->dielectric, sweep, console);
        ASSERT_TRUE(sweep.l_flags(flag::advanced(j))) << "variable " << j << " did not advance";

        const std::vector<bool> expected = expected_block(j);
        for (int element = flag::first_recompute; element <= flag::last_recompute; ++element) {
            EXPECT_EQ(sweep.l_flags(element), expected[static_cast<std::size_t>(element)])
                << "variable " << j << ", switch " << element << " (" << meaning(element) << ")";
        }
    }
}

}  // namespace
}  // namespace tarven
