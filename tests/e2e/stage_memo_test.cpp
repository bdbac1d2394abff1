// Stage results remembered by their inputs, through the binary: a sweep gives the same output
// files with and without the memo in every loop order, on one thread and in blocks on three, the
// same records in every order, computes the crown once per look angle when the look angle is the
// innermost loop, and --check counts the stages' computations as the run makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;
using testing::overwrite;

// The loop levels of look angle, soil moisture and tree density.
struct LoopOrder {
    int look_angle, soil_moisture, tree_density;
};

const std::array<LoopOrder, 6> loop_orders{{
    {1, 2, 3},
    {1, 3, 2},
    {2, 1, 3},
    {2, 3, 1},
    {3, 1, 2},
    {3, 2, 1},
}};

std::string level_text(int level) { return "  " + std::to_string(level); }

// The forest-stand example at 1.25 GHz over 2 look angles x 2 soil moistures x 2 tree densities.
fs::path three_quantity_sweep(const std::string& name, const LoopOrder& order) {
    return testing::example_deck(
        testing::scratch_dir("StageMemo_" + name), "forest_stand",
        {overwrite("sensor.input", 21, 17, "20.00"), overwrite("sensor.input", 21, 43, "30.00"),
         overwrite("ground.input", 23, 18, "0.2500"), overwrite("ground.input", 23, 43, "0.3500"),
         overwrite("ground.input", 23, 68, "0.1000"),
         overwrite("trunk_and_gross_canopy.input", 29, 18, "0.1000"),
         overwrite("trunk_and_gross_canopy.input", 29, 43, "0.2000"),
         overwrite("trunk_and_gross_canopy.input", 29, 68, "0.1000"),
         overwrite("parameter_nesting.input", 14, 23, level_text(order.look_angle)),
         overwrite("parameter_nesting.input", 15, 23, level_text(0)),  // frequency: its first value
         overwrite("parameter_nesting.input", 16, 23, level_text(order.soil_moisture)),
         overwrite("parameter_nesting.input", 23, 23, level_text(order.tree_density))});
}

fs::path output_of(const fs::path& deck) { return deck.parent_path() / "output_dir"; }

using testing::count_of;

// The rows of results.csv without the combination and family columns, sorted: the records of
// a sweep whatever its loop order.
std::vector<std::string> sorted_results(const fs::path& output) {
    std::vector<std::string> rows = testing::read_lines(output / "results.csv");
    for (std::string& row : rows) {
        for (int column = 0; column < 2; ++column) row.erase(0, row.find(',') + 1);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The crown constituents' model lines: one per computation of each.
const std::array<const char*, 3> crown_model_lines{
    " Primary branch, resonant = ", " Secondary branch, resonant = ", " Leaf Phys Optics = "};

// The remembered ground reads every surface input: the bare-soil example over 2 rms heights and 2
// correlation lengths outside its look angles and frequencies gives the files of a run without
// the memo, where a ground remembered without one of them would give another surface's.
TEST(StageMemo, TheGroundIsRememberedByEverySurfaceInput) {
    std::string files[2];
    for (const bool remembered : {true, false}) {
        const fs::path deck = testing::example_deck(
            testing::scratch_dir(std::string("StageMemo_ground_") + (remembered ? "memo" : "none")),
            "bare_soil",
            {overwrite("ground.input", 30, 19, "1.0000"), overwrite("ground.input", 30, 44, "1.5000"),
             overwrite("ground.input", 30, 68, "0.5000"), overwrite("ground.input", 37, 20, "10.000"),
             overwrite("ground.input", 37, 45, "12.000"), overwrite("ground.input", 37, 71, "2.000"),
             overwrite("parameter_nesting.input", 17, 23, level_text(3)),
             overwrite("parameter_nesting.input", 18, 23, level_text(4))});
        const auto run = testing::run_tarven(deck, "", remembered ? "--quiet" : "--quiet --cache-mb 0");
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* name : {"forest_sigma_like.out", "forest_sigma_cross.out", "results.csv"}) {
            files[remembered ? 0 : 1] += testing::read_text(output_of(deck) / name);
        }
        EXPECT_EQ(count_of(testing::read_text(output_of(deck) / "forest_sigma_like.out"), "Family Number"),
                  12);
    }
    EXPECT_EQ(files[0], files[1]);
}

class LoopOrders : public ::testing::TestWithParam<LoopOrder> {};

// In every loop order a run with the memo on three threads (blocks of combinations side by side,
// each starting where another ends) gives byte for byte the files of a run on one thread without
// it, and the records of the sweep whatever the order.
TEST_P(LoopOrders, TheMemoAndTheBlocksGiveTheOutputOfOneThreadWithoutTheMemo) {
    const LoopOrder order = GetParam();
    const std::string name = std::to_string(order.look_angle) + std::to_string(order.soil_moisture) +
                             std::to_string(order.tree_density);
    const fs::path with = three_quantity_sweep(name + "_memo", order);
    const auto remembered = testing::run_tarven(with, "", "--quiet --threads 3");
    ASSERT_EQ(remembered.status, 0) << remembered.err;
    const fs::path without = three_quantity_sweep(name + "_none", order);
    const auto computed = testing::run_tarven(without, "", "--quiet --threads 1 --cache-mb 0");
    ASSERT_EQ(computed.status, 0) << computed.err;
    EXPECT_EQ(remembered.err, computed.err);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(output_of(without))) {
        const std::string file = entry.path().filename().string();
        // A remembered stage prints nothing; the manifest names its deck directory.
        if (file == "console.log" || file == "manifest.json") continue;
        EXPECT_EQ(testing::read_text(output_of(with) / file), testing::read_text(entry.path())) << file;
        ++files;
    }
    EXPECT_GE(files, 10);
    // The records of the look angle innermost, in their order: the same sweep in any order.
    const std::vector<std::string> records = sorted_results(output_of(with));
    ASSERT_EQ(records.size(), 1u + 8u * 8u);  // the header, the total and 7 terms of 8 combinations
    if (order.look_angle != 1 || order.soil_moisture != 2) {
        const fs::path reference = three_quantity_sweep(name + "_reference", loop_orders[0]);
        ASSERT_EQ(testing::run_tarven(reference, "", "--quiet --threads 3").status, 0);
        EXPECT_EQ(records, sorted_results(output_of(reference)));
    }
}

INSTANTIATE_TEST_SUITE_P(StageMemo, LoopOrders, ::testing::ValuesIn(loop_orders),
                         [](const ::testing::TestParamInfo<LoopOrder>& info) {
                             return "angle" + std::to_string(info.param.look_angle) + "_moisture" +
                                    std::to_string(info.param.soil_moisture) + "_density" +
                                    std::to_string(info.param.tree_density);
                         });

class CrownOnce : public ::testing::TestWithParam<bool> {};

// With the look angle innermost, the memo computes each crown constituent once per look angle;
// without it, every combination. The crown stage itself runs as often either way: its totals and
// propagation are formed every time. One thread: combinations side by side may each compute an
// average before another remembers it.
TEST_P(CrownOnce, TheCrownIsComputedOncePerLookAngleWhenTheLookAngleIsInnermost) {
    const bool remembered = GetParam();
    const fs::path deck = three_quantity_sweep(remembered ? "crown_memo" : "crown_none", {1, 2, 3});
    ASSERT_EQ(
        testing::run_tarven(deck, "", remembered ? "--quiet --threads 1" : "--quiet --threads 1 --cache-mb 0")
            .status,
        0);
    const std::string console = testing::read_text(output_of(deck) / "console.log");
    for (const char* line : crown_model_lines) EXPECT_EQ(count_of(console, line), remembered ? 2 : 8) << line;
    EXPECT_EQ(count_of(console, "calling crown_layer"), 8);
}

INSTANTIATE_TEST_SUITE_P(StageMemo, CrownOnce, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithTheMemo" : "WithoutTheMemo");
                         });

// A loop order and the memo option of a run.
struct CheckedRun {
    LoopOrder order;
    const char* options;
    long long ground;  // the ground's computations
};

class CheckedRuns : public ::testing::TestWithParam<CheckedRun> {};

// The counts of --check's estimate are the run's: a remembered stage once per distinct value of
// the levels it depends on, any other stage whenever one of them changed since the combination
// before (counted here by the console lines of the run on one thread).
TEST_P(CheckedRuns, CheckCountsTheStagesAsTheRunComputesThem) {
    const CheckedRun& c = GetParam();
    const std::string name = std::to_string(c.order.look_angle) + std::to_string(c.order.soil_moisture) +
                             std::to_string(c.order.tree_density) + " " + c.options;
    const fs::path deck = three_quantity_sweep("check", c.order);
    const std::string options = std::string("--threads 1 ") + c.options;
    const auto check = testing::run_tarven(deck, "", "--check " + options);
    ASSERT_EQ(check.status, 0) << check.err;
    ASSERT_EQ(testing::run_tarven(deck, "", "--quiet " + options).status, 0) << name;
    const std::string console = testing::read_text(output_of(deck) / "console.log");
    const auto count = [&](const std::string& stage) {
        const std::size_t at = check.out.find("\n  " + stage + " ");
        if (at == std::string::npos) return -1LL;
        return std::stoll(check.out.substr(at + 3 + stage.size()));
    };
    EXPECT_EQ(count("primary branches"), count_of(console, crown_model_lines[0])) << name << "\n"
                                                                                  << check.out;
    EXPECT_EQ(count("leaves"), count_of(console, crown_model_lines[2])) << name;
    EXPECT_EQ(count("crown layer"), count_of(console, "calling crown_layer")) << name;
    EXPECT_EQ(count("ground"), c.ground) << name;
    EXPECT_EQ(count("solution and records"), 8) << name;
    EXPECT_NE(check.out.find("\nRun time: about "), std::string::npos) << check.out;
}

INSTANTIATE_TEST_SUITE_P(StageMemo, CheckedRuns,
                         ::testing::Values(
                             // Look angle innermost: 2 crowns, a ground per look angle and moisture
                             // (without the memo, every time).
                             CheckedRun{{1, 2, 3}, "", 4}, CheckedRun{{1, 2, 3}, "--cache-mb 0", 8},
                             // Tree density innermost: it changes neither the crown nor the ground.
                             CheckedRun{{2, 3, 1}, "", 4}, CheckedRun{{2, 3, 1}, "--cache-mb 0", 4}),
                         [](const ::testing::TestParamInfo<CheckedRun>& info) {
                             return std::string(info.index % 2 == 0 ? "memo_" : "no_memo_") +
                                    (info.index < 2 ? "angle_innermost" : "density_innermost");
                         });

}  // namespace
}  // namespace tarven
