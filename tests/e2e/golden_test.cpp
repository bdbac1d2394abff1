// The bundled bare-soil deck, whose physics the unit tests pin, reproduces its output files
// byte for byte; a deliberate change regenerates them with tests/fixtures/golden/regenerate.
#include <gtest/gtest.h>

#include "output/write_data.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

TEST(Golden, BareSoilOutputFilesAreUnchanged) {
    const auto root = testing::scratch_dir("GoldenBareSoil");
    std::filesystem::create_directories(root / "output_dir");
    std::filesystem::copy(std::filesystem::path(TARVEN_EXAMPLES_DIR) / "bare_soil", root / "deck");
    ASSERT_EQ(testing::run_tarven(root / "deck").status, 0);
    const auto golden = std::filesystem::path(TARVEN_FIXTURES_DIR) / "golden" / "bare_soil";
    for (const OutputFile& file : output_files) {
        const auto expected = testing::read_lines(golden / file.name);
        const auto actual = testing::read_lines(root / "output_dir" / file.name);
        ASSERT_EQ(actual.size(), expected.size()) << file.name;
        for (std::size_t n = 0; n < expected.size(); ++n) {
            ASSERT_EQ(actual[n], expected[n]) << file.name << " line " << n + 1;
        }
    }
}

}  // namespace
}  // namespace tarven
