// results.csv and layers.csv read back with Python's csv module and checked against the
// fixed-format files of the same run; --no-csv writes neither.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

std::filesystem::path run_example(const std::string& deck, const std::string& arguments = "") {
    const auto root = testing::scratch_dir("Tidy_" + deck + (arguments.empty() ? "" : "_options"));
    std::filesystem::create_directories(root / "output_dir");
    std::filesystem::copy(std::filesystem::path(TARVEN_EXAMPLES_DIR) / deck, root / "deck");
    const auto run = testing::run_tarven(root / "deck", "", arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return root / "output_dir";
}

TEST(TidyResults, AgreeWithTheFixedFormatFiles) {
    for (const char* deck : {"bare_soil", "forest_stand"}) {
        SCOPED_TRACE(deck);
        const auto out = run_example(deck);
        const std::string command =
            "python3 '" TARVEN_TESTS_DIR "/e2e/check_tidy_results.py' '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

TEST(TidyResults, HaveAHeaderCrlfRowsAndEmptyFieldsForTermsThatDoNotExist) {
    const auto out = run_example("bare_soil");
    const std::string text = testing::read_text(out / "results.csv");
    EXPECT_EQ(text.rfind("combination,family,look_angle_deg,frequency_ghz,term,sigma0_vv_db,", 0), 0u)
        << text.substr(0, 80);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    // Over bare soil the crown scatters nothing: no decibels, no phase differences.
    EXPECT_NE(text.find(",direct_crown,,,,,0,0,0,0,,,\r\n"), std::string::npos);
    EXPECT_EQ(text.find("-999.99"), std::string::npos);
}

TEST(TidyResults, NoCsvWritesNeither) {
    const auto out = run_example("bare_soil", "--no-csv");
    EXPECT_FALSE(std::filesystem::exists(out / "results.csv"));
    EXPECT_FALSE(std::filesystem::exists(out / "layers.csv"));
    EXPECT_TRUE(std::filesystem::exists(out / "forest_sigma_like.out"));
}

// scripts/plot draws one PNG file per family beside the results.
TEST(TidyResults, PlotScriptDrawsEveryFamily) {
    const auto out = run_example("forest_stand");
    const std::string command = "'" TARVEN_TESTS_DIR "/../scripts/plot' '" + out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (int family = 1; family <= 3; ++family) {
        const auto png = out / ("sigma0_family_" + std::to_string(family) + ".png");
        const std::string data = testing::read_text(png);
        EXPECT_EQ(data.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << png;
        EXPECT_GT(data.size(), 20000u) << png;  // four panels of lines, not an empty canvas
    }
    EXPECT_FALSE(std::filesystem::exists(out / "sigma0_family_4.png"));
}

}  // namespace
}  // namespace tarven
