// The bundled example decks run to their end and write every output file with numbers only.
#include <gtest/gtest.h>

#include "output/write_data.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

struct Example {
    const char* deck;
    int combinations, families;
};

class ExampleDeck : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleDeck, RunsEveryCombination) {
    const Example& example = GetParam();
    const auto root = testing::scratch_dir(std::string("Example_") + example.deck);
    std::filesystem::create_directories(root / "output_dir");
    std::filesystem::copy(std::filesystem::path(TARVEN_EXAMPLES_DIR) / example.deck, root / "deck");
    const auto run = testing::run_tarven(root / "deck");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::without_notices(run.err), "");  // L-band soil: a fitted-range warning
    const std::string console = testing::read_text(root / "output_dir" / "console.log");
    EXPECT_NE(console.find("I = " + std::to_string(example.combinations) + "\n"), std::string::npos);
    EXPECT_EQ(console.find("I = " + std::to_string(example.combinations + 1) + "\n"), std::string::npos);
    for (const OutputFile& file : output_files) {
        const auto lines = testing::read_lines(root / "output_dir" / file.name);
        ASSERT_GT(lines.size(), 3u) << file.name;
        EXPECT_EQ(lines[0], " TARVEN Version  1. 5") << file.name;
        EXPECT_EQ(lines[2],
                  std::string(" ****  Forest Canopy Backscatter Model Output File -- ") + file.title);
        int families = 0;
        for (const auto& line : lines) families += line.rfind(" Family Number ", 0) == 0;
        EXPECT_EQ(families, example.families) << file.name;  // one per swept frequency
        for (const auto& line : lines) {
            EXPECT_EQ(line.find("nan"), std::string::npos) << file.name << ": " << line;
            EXPECT_EQ(line.find("******"), std::string::npos) << file.name << ": " << line;
        }
    }
}

TEST(ExampleDeck, ForestStandHasTrunkTerms) {
    const auto root = testing::scratch_dir("ExampleForestTrunks");
    std::filesystem::create_directories(root / "output_dir");
    std::filesystem::copy(std::filesystem::path(TARVEN_EXAMPLES_DIR) / "forest_stand", root / "deck");
    ASSERT_EQ(testing::run_tarven(root / "deck").status, 0);
    int records = 0;
    for (const auto& line : testing::read_lines(root / "output_dir" / "forest_sigma_like.out")) {
        if (line.size() != 11 + 8 * 19 || line.find("Theta") != std::string::npos) continue;
        ++records;
        // Trunk-ground and ground-trunk (terms 5 and 6) exist and are equal by reciprocity.
        const std::string trunk_ground = line.substr(11 + 5 * 19, 19),
                          ground_trunk = line.substr(11 + 6 * 19, 19);
        EXPECT_EQ(trunk_ground.find("-999.99"), std::string::npos) << line;
        EXPECT_EQ(trunk_ground, ground_trunk) << line;
    }
    EXPECT_EQ(records, 15);
}

INSTANTIATE_TEST_SUITE_P(Bundled, ExampleDeck,
                         ::testing::Values(Example{"forest_stand", 15, 3}, Example{"bare_soil", 15, 3},
                                           Example{"broadleaf_c_band", 5, 1}, Example{"conifer_stand", 15, 3},
                                           Example{"pine_age_series", 14, 2}),
                         [](const ::testing::TestParamInfo<Example>& info) {
                             return std::string(info.param.deck);
                         });

}  // namespace
}  // namespace tarven
