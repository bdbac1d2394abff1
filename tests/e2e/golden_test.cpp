// Decks whose physics the unit tests pin reproduce their output files byte for byte; a
// deliberate change regenerates them with tests/fixtures/golden/regenerate.
#include <gtest/gtest.h>

#include "output/write_data.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

// A bundled example, or a deck of the test fixtures.
std::filesystem::path deck_source(const std::string& deck) {
    const auto example = std::filesystem::path(TARVEN_EXAMPLES_DIR) / deck;
    return std::filesystem::exists(example) ? example : std::filesystem::path(TARVEN_FIXTURES_DIR) / "decks" / deck;
}

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, OutputFilesAreUnchanged) {
    const auto root = testing::scratch_dir(std::string("Golden_") + GetParam());
    std::filesystem::create_directories(root / "output_dir");
    std::filesystem::copy(deck_source(GetParam()), root / "deck");
    ASSERT_EQ(testing::run_tarven(root / "deck").status, 0);
    const auto golden = std::filesystem::path(TARVEN_FIXTURES_DIR) / "golden" / GetParam();
    for (const OutputFile& file : output_files) {
        const auto expected = testing::read_lines(golden / file.name);
        const auto actual = testing::read_lines(root / "output_dir" / file.name);
        ASSERT_EQ(actual.size(), expected.size()) << file.name;
        for (std::size_t n = 0; n < expected.size(); ++n) {
            ASSERT_EQ(actual[n], expected[n]) << file.name << " line " << n + 1;
        }
    }
}

// Bare soil; trunks under six branch classes; trunks, branches and leaves; trunks, branches and
// needles; tilted trunks of a diameter histogram; trunks and branches over snow-covered soil;
// trunks and leaves over standing water.
INSTANTIATE_TEST_SUITE_P(Decks, Golden,
                         ::testing::Values("bare_soil", "broadleaf_c_band", "forest_stand", "conifer_stand",
                                           "tilted_trunks_histogram", "snow_on_soil", "standing_water"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tarven
