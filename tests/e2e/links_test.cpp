// No file is ever written through a symbolic link: a link in the place of a file the run, the
// retrieval or the sensitivity study opens is refused by its name, and a link in the place of a
// file they rename into place is replaced; the file it points to, outside the output directory,
// keeps its bytes either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;

constexpr const char* kept_text = "a file outside the output directory\n";

struct LinkCase {
    const char* name;       // of the link in the output directory
    const char* arguments;  // of the command, run in the deck directory
    bool refused;           // the command stops naming it (else the link is replaced)
    std::vector<testing::DeckEdit> edits = {};
    bool retrieval = false;  // the command reads ../table.nc, a run's cube, and ../observed.csv
};

// A deck error that writes error_messages.output: a present switch of 2.
const std::vector<testing::DeckEdit> bad_switch{testing::overwrite("configuration.input", 29, 11, "2")};

class Links : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Links, AreNeverWrittenThrough) {
    const LinkCase& c = GetParam();
    const fs::path root = testing::scratch_dir(std::string("Links_") + c.name);
    const fs::path deck = testing::example_deck(root, "bare_soil", c.edits);
    const fs::path output_dir = root / "output_dir";
    if (c.retrieval) {
        ASSERT_EQ(testing::run_tarven(deck, "", "--quiet --formats netcdf").status, 0);
        fs::rename(output_dir / "results.nc", root / "table.nc");
        fs::remove_all(output_dir);
        fs::create_directory(output_dir);
        std::ofstream(root / "observed.csv") << "sigma0_hh_db,sigma0_vv_db\n-12.5,-11.0\n";
    }
    const fs::path outside = root / "outside.txt";
    std::ofstream(outside) << kept_text;
    fs::create_symlink(outside, output_dir / c.name);

    const auto run = testing::run_tarven(deck, "", c.arguments);
    EXPECT_EQ(testing::read_text(outside), kept_text) << run.err;
    if (c.refused) {
        EXPECT_EQ(run.status, 1) << run.err;
        // Named before the run starts, or where the file is opened.
        const std::string link = "it is a symbolic link, and the run writes through none";
        const bool named = run.err.find(std::string(c.name) + " exists and cannot be written: " + link) !=
                               std::string::npos ||
                           run.err.find(std::string(c.name) + ": " + link) != std::string::npos;
        EXPECT_TRUE(named) << run.err;
        EXPECT_TRUE(fs::is_symlink(output_dir / c.name));
    } else {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(fs::is_symlink(output_dir / c.name));
    }
}

// Every file a run of bare_soil with all three formats writes or renames into place, and those of
// a retrieval from that run's cube and of a sensitivity study.
constexpr const char* retrieve =
    "retrieve --table ../table.nc --observed ../observed.csv --output ../output_dir";

INSTANTIATE_TEST_SUITE_P(
    RunFiles, Links,
    ::testing::Values(
        LinkCase{"forest_sigma_like.out.partial", "--quiet --formats fixed,csv,netcdf", true, {}},
        LinkCase{"tarven2.data.partial", "--quiet --formats fixed,csv,netcdf", true, {}},
        LinkCase{"results.csv.partial", "--quiet --formats fixed,csv,netcdf", true, {}},
        LinkCase{"layers.csv.partial", "--quiet --formats fixed,csv,netcdf", true, {}},
        LinkCase{"results.nc.partial", "--quiet --formats fixed,csv,netcdf", true, {}},
        LinkCase{"console.log", "--quiet --formats fixed,csv,netcdf", true, {}},
        LinkCase{"manifest.json.partial", "--quiet --formats fixed,csv,netcdf", true, {}},
        LinkCase{"error_messages.output", "--quiet", true, bad_switch},
        LinkCase{"forest_sigma_like.out", "--quiet --formats fixed,csv,netcdf", false, {}},
        LinkCase{"results.csv", "--quiet --formats fixed,csv,netcdf", false, {}},
        LinkCase{"results.nc", "--quiet --formats fixed,csv,netcdf", false, {}},
        LinkCase{"manifest.json", "--quiet --formats fixed,csv,netcdf", false, {}},
        LinkCase{"sensitivity.csv.partial",
                 "sensitivity --deck . --output ../output_dir --quantities soil_moisture",
                 true,
                 {}},
        LinkCase{"sensitivity.csv",
                 "sensitivity --deck . --output ../output_dir --quantities soil_moisture",
                 false,
                 {}},
        LinkCase{"retrieval.csv.partial", retrieve, true, {}, true},
        LinkCase{"retrieval.csv", retrieve, false, {}, true},
        LinkCase{"retrieval.nc.partial", retrieve, false, {}, true},
        LinkCase{"retrieval.nc", retrieve, false, {}, true}),
    [](const ::testing::TestParamInfo<LinkCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p) name += std::isalnum(*p) ? *p : '_';
        return name;
    });

}  // namespace
}  // namespace tarven
