// manifest.json read back: every member a run writes comes back as written, whatever the layout,
// and a manifest whose members no longer match its digest is refused as changed.
#include "safety/manifest.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

// Writes a manifest to a scratch directory and reads it back, first untouched, then with its text
// edited. Both tests start from the same filled manifest, whose counts all differ, so two members
// swapped on the way show up. Each edit is made to the text as first written, so no case inherits
// the change of another.
RunManifest a_shard_manifest() {
    RunManifest m;
    m.version = "1.5";
    m.status = "interrupted by SIGTERM";
    // JSON needs the quotes, the tab and the backslash escaped, so the path survives only if
    // writer and reader agree on the escapes.
    m.deck_directory = "/data/deck \"one\"\t\\";
    m.deck_files = {{"configuration.input", "ab12"}, {"sensor.input", "cd34"}};
    m.csv = false;
    m.netcdf = true;
    m.threads = 12;
    // Above 2147483647, so a reader that went through a 32-bit int would not give it back.
    m.combinations_planned = 3'000'000'000LL;
    m.combinations_completed = 41;
    m.families_completed = 9;
    m.shard = "2/3";
    m.families_planned = 27;
    m.first_combination = 46;
    m.last_combination = 90;
    m.first_family = 10;
    m.last_family = 18;
    m.outputs = {{"results.csv", "results.csv.partial", 123456, "ef56"}};
    m.warnings = {"a warning with a \u00e9 and a \x01"};
    m.removed = {"layers.csv"};
    return m;
}

TEST(Manifest, ReadsBackEveryMemberItWrites) {
    const auto dir = testing::scratch_dir("Manifest_round_trip");
    const RunManifest m = a_shard_manifest();
    ASSERT_TRUE(write_manifest(dir, m));
    std::string why;
    const std::optional<RunManifest> read = read_manifest(dir, why);
    ASSERT_TRUE(read.has_value()) << why;
    // A member lost by the writer would be missing from both texts alike, so the lines after it
    // compare some members directly.
    EXPECT_EQ(manifest_json(*read), manifest_json(m));
    EXPECT_EQ(read->deck_directory, m.deck_directory);
    EXPECT_EQ(read->combinations_planned, m.combinations_planned);
    EXPECT_EQ(read->outputs.at(0).size, 123456u);
    EXPECT_EQ(read->warnings, m.warnings);
}

TEST(Manifest, AChangedMemberIsRefusedAndAMissingDigestIsNot) {
    const auto dir = testing::scratch_dir("Manifest_changed");
    ASSERT_TRUE(write_manifest(dir, a_shard_manifest()));
    const std::string written = testing::read_text(dir / manifest_file);
    const struct {
        const char* name;
        std::string from, to;
        bool refused;
    } cases[] = {
        {"a count", "\"combinations_completed\": 41", "\"combinations_completed\": 42", true},
        {"a file's digest", "\"ef56\"", "\"ef57\"", true},
        {"a member added", "\"program\": \"tarven\",", "\"program\": \"tarven\", \"note\": \"mine\",", false},
        {"the digest left out", written.substr(written.find(",\n  \"content_sha256\"")), "\n}\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = written;
        // A `from` that the text does not hold makes replace throw std::out_of_range, so these
        // strings must follow the writer's spacing exactly.
        text.replace(text.find(c.from), c.from.size(), c.to);
        std::ofstream(dir / manifest_file, std::ios::binary | std::ios::trunc) << text;
        std::string why;
        const std::optional<RunManifest> read = read_manifest(dir, why);
        EXPECT_EQ(!read.has_value(), c.refused) << why;
        if (c.refused) {
            EXPECT_NE(why.find(" is damaged: manifest.json was changed after the run wrote it"),
                      std::string::npos)
                << why;
        }
    }
}

}  // namespace
}  // namespace tarven
