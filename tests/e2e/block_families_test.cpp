// Blocks of combinations that span families, through the binary: a bare-soil sweep of 108 short
// families (108 frequencies outside 3 look angles) is cheap enough for the run on four threads to
// grow its blocks of combinations over several families, each family beginning inside a block or
// at its start. Every output file, fixed-format, CSV and netCDF, is byte for byte that of the run
// on one thread, which writes each family's block from its own first combination.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/deck.hpp"
#include "support/output_files.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;
using testing::Deck;
namespace cols = testing::columns;

// Frequencies from 1 to 11.7 GHz by 0.1 GHz outside look angles of 20, 30 and 40 degrees, every
// optional output file, over bare soil.
fs::path short_families(const std::string& name) {
    Deck deck = Deck::bare_soil();
    deck.quantity("sensor.input", 14, cols::sensor, "1.00", "11.70", "0.10", 0).level(2, 2);
    deck.quantity("sensor.input", 21, cols::sensor, "20.00", "40.00", "10.00", 0).level(1, 1);
    for (const int column : {13, 26, 39, 53}) deck.file("configuration.input").put(13, column, column, "1");
    return deck.write(testing::scratch_dir("BlockFamilies_" + name));
}

// The files of an output directory by name.
std::vector<std::pair<std::string, std::string>> files_of(const fs::path& output_dir) {
    return testing::comparable_output_files(output_dir, testing::ConsoleLog::compared);
}

TEST(BlockFamilies, FourThreadsOver108ShortFamiliesWriteTheFilesOfOneThread) {
    const std::string formats = "--quiet --formats fixed,csv,netcdf --threads ";
    const fs::path one = short_families("one_thread");
    const auto alone = testing::run_tarven(one, "", formats + "1");
    ASSERT_EQ(alone.status, 0) << alone.err;
    const fs::path four = short_families("four_threads");
    const auto side_by_side = testing::run_tarven(four, "", formats + "4");
    ASSERT_EQ(side_by_side.status, 0) << side_by_side.err;
    EXPECT_EQ(side_by_side.err, alone.err);

    const auto expected = files_of(one.parent_path() / "output_dir");
    EXPECT_EQ(
        testing::count_of(testing::read_text(one.parent_path() / "output_dir" / "forest_sigma_like.out"),
                          "Family Number"),
        108);
    const auto actual = files_of(four.parent_path() / "output_dir");
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_GE(expected.size(),
              15u);  // 10 fixed-format files, 2 CSV, the netCDF cube, the console, the manifest
    for (std::size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(actual[n].first, expected[n].first);
        EXPECT_TRUE(actual[n].second == expected[n].second) << expected[n].first << " differs";
    }
}

}  // namespace
}  // namespace tarven
