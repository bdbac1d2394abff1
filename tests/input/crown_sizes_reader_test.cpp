// The optional size-distribution files of the crown constituents: what they give the records,
// and every refusal with its file, line and columns.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/stop.hpp"
#include "input/readers.hpp"
#include "support/crown_sizes_file.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"

namespace tarven {
namespace {

using testing::SizesFile;

// forest_stand with a branch_primary_sizes.input of `sizes` (none: without it).
std::filesystem::path forest_with(const std::string& name, const SizesFile* sizes) {
    const auto deck =
        testing::example_deck(testing::scratch_dir("CrownSizesReader_" + name), "forest_stand", {});
    if (sizes) testing::write_sizes(deck, "branch_primary_sizes.input", *sizes);
    return deck;
}

TEST(CrownSizesReader, WithoutTheFileEveryConstituentHasTheSingleSize) {
    auto records = std::make_unique<Records>();
    read_input(forest_with("none", nullptr), *records);
    for (const CrownConstituent& c : crown_constituents) {
        EXPECT_EQ(records->config.crown_sizes(c.k).form, SizeForm::none) << c.name;
    }
}

TEST(CrownSizesReader, AHistogramKeepsItsClassesAsWritten) {
    const SizesFile sizes{"1", "", "", {{"1.5", "0.8", "2"}, {"2500", "12000", "0.5"}}};
    auto records = std::make_unique<Records>();
    read_input(forest_with("histogram", &sizes), *records);
    const CrownSizeDistribution& d = records->config.crown_sizes(constituent::br1);
    EXPECT_EQ(d.form, SizeForm::histogram);
    ASSERT_EQ(d.classes, 2);
    EXPECT_EQ(d.diameter(1), 1.5f);
    EXPECT_EQ(d.size(1), 0.8f);
    EXPECT_EQ(d.weight(1), 2.0f);
    EXPECT_EQ(d.diameter(2), 2.5f);  // 3 implied decimals
    EXPECT_EQ(d.size(2), 1.2f);      // 4 implied decimals
    EXPECT_EQ(d.weight(2), 0.5f);
    EXPECT_EQ(d.line(2), 24);
    EXPECT_EQ(records->config.crown_sizes(constituent::leaf).form, SizeForm::none);
}

TEST(CrownSizesReader, ALogNormalKeepsItsSpread) {
    const SizesFile sizes{"2", "250", "", {}};  // 3 implied decimals
    auto records = std::make_unique<Records>();
    read_input(forest_with("lognormal", &sizes), *records);
    const CrownSizeDistribution& d = records->config.crown_sizes(constituent::br1);
    EXPECT_EQ(d.form, SizeForm::lognormal);
    EXPECT_EQ(d.spread, 0.25f);
}

struct Refusal {
    const char* name;
    SizesFile sizes;
    const char* diagnostic;
};

const std::vector<Refusal> refusals{
    {"form_0",
     {"0", "", "", {}},
     "branch_primary_sizes.input:9:18-19: size form code: 0: must be 1 (a histogram) or 2 (a log-normal "
     "distribution)"},
    {"form_3", {"3", "", "", {}}, "branch_primary_sizes.input:9:18-19: size form code: 3: must be 1"},
    {"form_text", {"x", "", "", {}}, "branch_primary_sizes.input:9:18-19"},
    {"count_0",
     {"1", "", "0", {}},
     "branch_primary_sizes.input:19:18-19: number of size classes: 0: must be 1 to 15"},
    {"count_16",
     {"1", "", "16", {}},
     "branch_primary_sizes.input:19:18-19: number of size classes: 16: must be 1 to 15"},
    {"count_beyond_the_file", {"1", "", "3", {{"1.", "1.", "1"}}}, "branch_primary_sizes.input"},
    {"diameter_0",
     {"1", "", "", {{"1.", "1.", "1"}, {"0.", "1.", "1"}}},
     "branch_primary_sizes.input:24:9-16: class diameter (cm): 0: must be above 0"},
    {"diameter_blank",
     {"1", "", "", {{"", "1.", "1"}}},
     "branch_primary_sizes.input:23:9-16: class diameter (cm): 0: must be above 0"},
    {"diameter_negative",
     {"1", "", "", {{"-2.", "1.", "1"}}},
     "branch_primary_sizes.input:23:9-16: class diameter (cm): -2: must be above 0"},
    {"diameter_text", {"1", "", "", {{"2.x", "1.", "1"}}}, "branch_primary_sizes.input:23:9-16"},
    {"size_0",
     {"1", "", "", {{"1.", "0.", "1"}}},
     "branch_primary_sizes.input:23:19-26: class branch length (m): 0: must be above 0"},
    {"weight_negative",
     {"1", "", "", {{"1.", "1.", "1"}, {"2.", "1.", "-1"}}},
     "branch_primary_sizes.input:24:29-38: class weight: -1: must not be negative"},
    {"weights_all_0",
     {"1", "", "", {{"1.", "1.", "0"}, {"2.", "1.", ""}}},
     "branch_primary_sizes.input:23:29-38: class weights: all 0 (lines 23 to 24): at least one class must "
     "have a "
     "weight above 0"},
    {"spread_negative",
     {"2", "-0.1", "", {}},
     "branch_primary_sizes.input:14:18-23: sigma of ln d: -0.1: must be from 0 to 1"},
    {"spread_beyond_1",
     {"2", "1.5", "", {}},
     "branch_primary_sizes.input:14:18-23: sigma of ln d: 1.5: must be from 0 to 1"},
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, NameTheirPlace) {
    const Refusal& r = GetParam();
    auto records = std::make_unique<Records>();
    try {
        read_input(forest_with(r.name, &r.sizes), *records);
        ADD_FAILURE() << "read without a stop";
    } catch (const Stop& stop) {
        const std::string text = stop.diagnostic + stop.console_line;
        EXPECT_NE(text.find(r.diagnostic), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(CrownSizesReader, Refusals, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarven
