// A sweep split into shards (--shard K/N) and joined again (tarven merge) gives the files of a
// single run of the whole sweep byte for byte; merge refuses shards that do not make one sweep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "common/sha256.hpp"
#include "output/output_files.hpp"
#include "plan/shard.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/rewritten_manifest.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;

const fs::path golden_dir = fs::path(TARVEN_FIXTURES_DIR) / "golden";

// The bare-soil example (15 combinations in 3 families) in root/deck, with its whole run in
// root/output_dir.
fs::path deck_with_whole_run(const fs::path& root) {
    const fs::path deck = testing::example_deck(root, "bare_soil", {});
    const auto whole = testing::run_tarven(deck, "", "--quiet");
    EXPECT_EQ(whole.status, 0) << whole.err;
    return deck;
}

// Runs shards 1..n of the deck into root/shard_k; returns their directories.
std::vector<std::string> run_shards(const fs::path& deck, const fs::path& root, int n) {
    std::vector<std::string> dirs;
    for (int k = 1; k <= n; ++k) {
        const fs::path dir = root / ("shard_" + std::to_string(k));
        fs::create_directories(dir);
        const auto run = testing::run_tarven(
            deck, "",
            "--quiet --shard " + std::to_string(k) + "/" + std::to_string(n) + " --output " + dir.string());
        EXPECT_EQ(run.status, 0) << k << "/" << n << ": " << run.err;
        dirs.push_back(dir.string());
    }
    return dirs;
}

testing::BinaryRun merge(const fs::path& deck, const std::vector<std::string>& dirs, const fs::path& output) {
    fs::create_directories(output);
    std::string arguments = "merge";
    for (const std::string& d : dirs) arguments += " " + d;
    return testing::run_tarven(deck, "", arguments + " --output " + output.string());
}

// Every fixed-format file as the golden one, the CSV files as the whole run's.
void expect_whole_run(const fs::path& merged, const fs::path& whole) {
    for (const OutputFile& file : output_files) {
        EXPECT_EQ(testing::read_text(merged / file.name),
                  testing::read_text(golden_dir / "bare_soil" / file.name))
            << file.name;
    }
    for (const char* csv : {"results.csv", "layers.csv"}) {
        EXPECT_EQ(testing::read_text(merged / csv), testing::read_text(whole / csv)) << csv;
    }
    for (const auto& entry : fs::directory_iterator(merged)) EXPECT_NE(entry.path().extension(), ".partial");
}

TEST(Shards, MergedShardsAreTheWholeRunByteForByte) {
    const fs::path root = testing::scratch_dir("Shards_merged");
    const fs::path deck = deck_with_whole_run(root);
    for (const int n : {1, 2, 3, 7}) {
        SCOPED_TRACE(n);
        const fs::path runs = root / ("n" + std::to_string(n));
        const std::vector<std::string> dirs = run_shards(deck, runs, n);
        // The shards beyond the families say so and write nothing.
        for (int k = 4; k <= n; ++k) EXPECT_TRUE(fs::is_empty(dirs[k - 1])) << k;
        const auto merged = merge(deck, dirs, runs / "merged");
        ASSERT_EQ(merged.status, 0) << merged.err;
        expect_whole_run(runs / "merged", root / "output_dir");
        const std::string manifest = testing::read_text(runs / "merged" / "manifest.json");
        EXPECT_NE(manifest.find("\"merged_shards\": " + std::to_string(n)), std::string::npos) << manifest;
    }
}

// The warnings of the shards' runs stay in the merged manifest, each with its shard.
TEST(Shards, MergeKeepsTheWarningsOfTheShards) {
    const fs::path root = testing::scratch_dir("Shards_warnings");
    // From nadir, where the ground's backscatter exceeds +10 dB at one frequency.
    const fs::path deck =
        testing::example_deck(root, "bare_soil", {testing::overwrite("sensor.input", 21, 17, " 0.00")});
    const std::vector<std::string> dirs = run_shards(deck, root, 3);
    std::vector<std::string> expected;
    for (int k = 1; k <= 3; ++k) {
        const std::string manifest = testing::read_text(fs::path(dirs[k - 1]) / "manifest.json");
        const std::size_t at = manifest.find("\"sigma0 exceeds");
        if (at == std::string::npos) continue;
        expected.push_back("\"shard " + std::to_string(k) +
                           "/3: " + manifest.substr(at + 1, manifest.find('\n', at) - at - 1));
    }
    ASSERT_EQ(expected.size(), 1u);  // one shard's family holds the combination
    ASSERT_EQ(merge(deck, dirs, root / "merged").status, 0);
    const std::string merged = testing::read_text(root / "merged" / "manifest.json");
    EXPECT_NE(merged.find(expected[0]), std::string::npos) << merged;
}

// A shard's manifest that is there but cannot be read is named with the reason.
TEST(Shards, MergeNamesAManifestItCannotRead) {
    const fs::path root = testing::scratch_dir("Shards_unreadable_manifest");
    const fs::path deck = deck_with_whole_run(root);
    const std::vector<std::string> dirs = run_shards(deck, root, 2);
    const fs::path manifest = fs::path(dirs[1]) / "manifest.json";
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::string message;
    } cases[] = {
        {"not JSON", [&] { std::ofstream(manifest) << "not json\n"; },
         " is not a manifest this program wrote (not JSON: expected a value at line 1, column 1)"},
        {"empty", [&] { std::ofstream{manifest}; }, " is empty"},
        {"too large", [&] { fs::resize_file(manifest, 20 * 1024 * 1024); },
         ": it holds 20971520 bytes, more than the 16 MiB a manifest may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        fs::create_directories(root / "merged");
        const auto merged = merge(deck, dirs, root / "merged");
        EXPECT_EQ(merged.status, 1);
        EXPECT_NE(merged.err.find("tarven: merge: " + manifest.string() + c.message + "\n"),
                  std::string::npos)
            << merged.err;
    }
}

// `json` with `between` put after every '{', '[', ',' and ':' outside strings, and the whitespace
// outside strings dropped first when `squeeze`: the same JSON in another layout.
std::string relaid(const std::string& json, const std::string& between, bool squeeze) {
    std::string out;
    bool in_string = false, escaped = false;
    for (const char c : json) {
        if (in_string) {
            out += c;
            in_string = escaped || c != '"';
            escaped = !escaped && c == '\\';
            continue;
        }
        if (squeeze && (c == ' ' || c == '\n')) continue;
        out += c;
        if (c == '"') in_string = true;
        if (c == '{' || c == '[' || c == ',' || c == ':') out += between;
    }
    return out;
}

std::string crlf(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

std::string without_digest(const std::string& text) {
    const std::size_t at = text.find(",\n  \"content_sha256\": ");
    return text.substr(0, at) + text.substr(text.find('\n', at + 2));
}

// A shard's manifest is JSON, whatever its layout: merge reads it re-indented, on one line or
// with CRLF line ends, and one with no digest, as versions before it wrote.
TEST(Shards, MergeReadsAManifestInAnyLayout) {
    const fs::path root = testing::scratch_dir("Shards_manifest_layout");
    const fs::path deck = deck_with_whole_run(root);
    const std::vector<std::string> dirs = run_shards(deck, root, 2);
    const fs::path manifest = fs::path(dirs[1]) / "manifest.json";
    const std::string written = testing::read_text(manifest);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"re-indented", relaid(written, "\n\t\t ", false)},
        {"minified", relaid(written, "", true)},
        {"CRLF line ends", crlf(written)},
        {"tabs and spaces around every token", relaid(written, " \t", false)},
        {"without a digest, as older versions wrote it", without_digest(written)},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(c.name);
        std::ofstream(manifest, std::ios::binary | std::ios::trunc) << c.text;
        const fs::path merged = root / ("merged_" + std::to_string(n));
        const auto run = merge(deck, dirs, merged);
        ASSERT_EQ(run.status, 0) << run.err << c.text;
        expect_whole_run(merged, root / "output_dir");
    }
}

TEST(Shards, AShardHoldsItsFamiliesNumberedAsInTheWholeSweep) {
    const fs::path root = testing::scratch_dir("Shards_numbers");
    const fs::path deck = testing::example_deck(root, "bare_soil", {});
    const auto run = testing::run_tarven(deck, "", "--quiet --shard 2/3");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string manifest = testing::read_text(root / "output_dir" / "manifest.json");
    for (const char* item : {"\"shard\": \"2/3\"", "\"first_combination\": 6", "\"last_combination\": 10",
                             "\"first_family\": 2", "\"last_family\": 2", "\"combinations_planned\": 15"}) {
        EXPECT_NE(manifest.find(item), std::string::npos) << item << "\n" << manifest;
    }
    const std::string results = testing::read_text(root / "output_dir" / "results.csv");
    EXPECT_NE(results.find("\r\n6,2,"), std::string::npos) << results.substr(0, 400);
    EXPECT_EQ(results.find("\r\n5,1,"), std::string::npos);
    const std::string sigma = testing::read_text(root / "output_dir" / "forest_sigma_like.out");
    EXPECT_NE(sigma.find(" Family Number     2"), std::string::npos);
    EXPECT_EQ(sigma.find(" Family Number     1"), std::string::npos);

    fs::create_directories(root / "empty");
    const auto empty = testing::run_tarven(deck, "", "--quiet --shard 5/7 --output ../empty");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_NE(
        empty.err.find("tarven: shard 5/7 has no family: the sweep has 3 families; nothing is written\n"),
        std::string::npos)
        << empty.err;
    EXPECT_TRUE(fs::is_empty(root / "empty"));
}

// A shard stopped by a full disk (here the file size limit) continues with --resume and the same
// --shard, and its merge is the whole run.
TEST(Shards, AStoppedShardResumes) {
    const fs::path root = testing::scratch_dir("Shards_resume");
    const fs::path deck = deck_with_whole_run(root);
    std::vector<std::string> dirs = run_shards(deck, root, 3);
    fs::remove_all(dirs[1]);
    fs::create_directories(dirs[1]);
    const std::string shard = "--quiet --shard 2/3 --output " + dirs[1];
    const auto stopped = testing::run_tarven(deck, "ulimit -f 16;", shard);
    ASSERT_EQ(stopped.status, 1) << stopped.err;
    const std::string manifest = testing::read_text(fs::path(dirs[1]) / "manifest.json");
    ASSERT_NE(manifest.find("\"status\": \"failed writing polarimetric.out"), std::string::npos) << manifest;
    EXPECT_EQ(merge(deck, dirs, root / "early").status, 1);
    const auto whole = testing::run_tarven(deck, "", "--quiet --resume --output " + dirs[1]);
    EXPECT_EQ(whole.status, 1);
    EXPECT_NE(whole.err.find("cannot resume: the run was shard 2/3, this is the whole sweep"),
              std::string::npos)
        << whole.err;
    const auto resumed = testing::run_tarven(deck, "", shard + " --resume");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const auto merged = merge(deck, dirs, root / "merged");
    ASSERT_EQ(merged.status, 0) << merged.err;
    expect_whole_run(root / "merged", root / "output_dir");
}

TEST(Shards, MergeRefusesShardsThatDoNotMakeOneSweep) {
    const fs::path root = testing::scratch_dir("Shards_refused");
    const fs::path deck = deck_with_whole_run(root);
    // A deck that differs from the bare-soil one in a comment line only: another deck all the same.
    const fs::path other =
        testing::example_deck(testing::scratch_dir("Shards_refused_other"), "bare_soil", {});
    {
        std::string text = testing::read_text(other / "sensor.input");
        text.replace(0, 5, "FOREI");
        std::ofstream(other / "sensor.input", std::ios::binary) << text;
    }
    const struct {
        const char* name;
        std::function<void(std::vector<std::string>&)> change;  // of the directories, or what is in them
        std::vector<std::string> expected;
    } cases[] = {
        {"missing",
         [](std::vector<std::string>& d) { d.erase(d.begin() + 1); },
         {"tarven: merge: missing shards of 3: 2\n", "--array=2, each task --shard $SLURM_ARRAY_TASK_ID/3"}},
        {"failed",
         [](std::vector<std::string>& d) {
             testing::rewrite_manifest(d[2], [](RunManifest& m) { m.status = "interrupted by SIGTERM"; });
             d.erase(d.begin() + 1);
         },
         {"did not complete: interrupted by SIGTERM", "run shards 2,3 of 3 again", "--array=2,3,"}},
        {"damaged",
         [](std::vector<std::string>& d) {
             std::ofstream(fs::path(d[1]) / "forest_trans.out", std::ios::app) << "x";
         },
         {"/shard_2 is damaged: forest_trans.out"}},
        {"digit",  // one digit changed, the size kept
         [](std::vector<std::string>& d) {
             const fs::path file = fs::path(d[1]) / "forest_sigma_like.out";
             std::string text = testing::read_text(file);
             const std::size_t digit = text.find_last_of("0123456789");
             text[digit] = text[digit] == '1' ? '2' : '1';
             std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
         },
         {"/shard_2 is damaged: forest_sigma_like.out is not what its manifest says (its ",
          " bytes differ in content: SHA-256 "}},
        {"short",  // complete by its status, one combination short by its count
         [](std::vector<std::string>& d) {
             testing::rewrite_manifest(d[1], [](RunManifest& m) { --m.combinations_completed; });
         },
         {"/shard_2 is damaged: shard 2/3 does not hold combinations 6 to 10"}},
        {"header",  // results.csv with another header row, its manifest in step with it
         [](std::vector<std::string>& d) {
             const fs::path file = fs::path(d[1]) / "results.csv";
             std::string text = testing::read_text(file);
             text[text.find("combination")] = 'C';
             std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
             testing::rewrite_manifest(d[1], [&](RunManifest& m) {
                 for (OutputFileState& f : m.outputs) {
                     if (f.name == "results.csv") f.sha256 = digest_of_file(file.string())->digest.hex();
                 }
             });
         },
         {"/shard_2 is foreign: the header of results.csv differs from "}},
        {"hand-edited",  // a member merge does not otherwise look at, changed in the text
         [](std::vector<std::string>& d) {
             const fs::path m = fs::path(d[2]) / "manifest.json";
             std::string text = testing::read_text(m);
             text.replace(text.find("\"threads\": ") + 11, 1, "9");
             std::ofstream(m, std::ios::binary | std::ios::trunc) << text;
         },
         {"/shard_3 is damaged: manifest.json was changed after the run wrote it (its content has SHA-256 ",
          "its \"content_sha256\" says "}},
        {"version",
         [](std::vector<std::string>& d) {
             testing::rewrite_manifest(d[2], [](RunManifest& m) { m.version = "0.9"; });
         },
         {"/shard_3 is foreign: it was made by version 0.9"}},
        {"deck",
         [&](std::vector<std::string>& d) {
             const fs::path dir = fs::path(d[1]);
             fs::remove_all(dir);
             fs::create_directories(dir);
             const auto run = testing::run_tarven(other, "", "--quiet --shard 2/3 --output " + dir.string());
             ASSERT_EQ(run.status, 0) << run.err;
         },
         {"/shard_2 is foreign: it is a shard of another deck"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path runs = root / c.name;
        std::vector<std::string> dirs = run_shards(deck, runs, 3);
        c.change(dirs);
        const auto merged = merge(deck, dirs, runs / "merged");
        EXPECT_EQ(merged.status, 1) << merged.err;
        for (const std::string& e : c.expected)
            EXPECT_NE(merged.err.find(e), std::string::npos) << e << "\n" << merged.err;
        EXPECT_FALSE(fs::exists(runs / "merged" / "results.csv"));
        EXPECT_FALSE(fs::exists(runs / "merged" / "manifest.json"));
    }
}

TEST(Shards, RefusedShardArguments) {
    const fs::path root = testing::scratch_dir("Shards_arguments");
    const fs::path deck = testing::example_deck(root, "bare_soil", {});
    const struct {
        const char* arguments;
        const char* expected;
    } cases[] = {
        {"--shard 0/3", "tarven: --shard 0/3: K must be from 1 to N"},
        {"--shard 4/3", "tarven: --shard 4/3: K must be from 1 to N"},
        {"--shard x/y", "tarven: --shard x/y: give K/N"},
        {"--shard 3", "tarven: --shard 3: give K/N"},
        {"--shard 1/0", "tarven: --shard 1/0: K must be from 1 to N"},
        {"--shard slurm", "tarven: --shard slurm: SLURM_ARRAY_TASK_ID is not set"},
        {"merge ../a", "tarven: merge: --output DIR is needed"},
    };
    for (const auto& c : cases) {
        const auto run = testing::run_tarven(deck, "env -u SLURM_ARRAY_TASK_ID", c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.err.rfind(c.expected, 0), 0u) << c.arguments << "\n" << run.err;
        EXPECT_TRUE(fs::is_empty(root / "output_dir")) << c.arguments;
    }
}

TEST(Shards, ASlurmArrayTaskIsItsPlaceInTheArray) {
    const struct {
        std::map<std::string, std::string> environment;
        ShardChoice shard;
        const char* error;  // the start of the error, or nothing
    } cases[] = {
        {{{"ID", "1"}, {"MIN", "1"}, {"STEP", "1"}, {"COUNT", "7"}}, {1, 7}, nullptr},
        {{{"ID", "7"}, {"MIN", "1"}, {"STEP", "1"}, {"COUNT", "7"}}, {7, 7}, nullptr},
        {{{"ID", "12"}, {"MIN", "0"}, {"STEP", "4"}, {"COUNT", "5"}}, {4, 5}, nullptr},
        {{{"ID", "8"}, {"MIN", "1"}, {"STEP", "1"}, {"COUNT", "7"}},
         {},
         "--shard slurm: task 8 is not one of the 7"},
        {{{"ID", "4"}, {"MIN", "1"}, {"STEP", "2"}, {"COUNT", "7"}},
         {},
         "--shard slurm: task 4 is not one of"},
        {{{"ID", "2"}, {"MIN", "1"}, {"STEP", "0"}, {"COUNT", "7"}},
         {},
         "--shard slurm: SLURM_ARRAY_TASK_STEP and"},
        {{{"ID", "-2"}, {"MIN", "1"}, {"STEP", "1"}, {"COUNT", "7"}},
         {},
         "--shard slurm: SLURM_ARRAY_TASK_ID=-2 is not"},
        {{{"ID", "2"}, {"MIN", "1"}, {"STEP", "1"}}, {}, "--shard slurm: SLURM_ARRAY_TASK_COUNT is not set"},
    };
    for (const auto& c : cases) {
        ShardChoice shard;
        const std::string error = shard_from_slurm(
            [&](const char* name) -> const char* {
                const auto at =
                    c.environment.find(std::string(name).substr(std::string("SLURM_ARRAY_TASK_").size()));
                return at == c.environment.end() ? nullptr : at->second.c_str();
            },
            shard);
        if (c.error == nullptr) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(shard.index, c.shard.index);
            EXPECT_EQ(shard.count, c.shard.count);
        } else {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.error << ": " << error;
        }
    }
    // The binary reads them.
    const fs::path root = testing::scratch_dir("Shards_slurm");
    const fs::path deck = testing::example_deck(root, "bare_soil", {});
    const auto run = testing::run_tarven(
        deck, "SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_STEP=1 SLURM_ARRAY_TASK_COUNT=3",
        "--quiet --shard slurm");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(testing::read_text(root / "output_dir" / "manifest.json").find("\"shard\": \"3/3\""),
              std::string::npos);
}

TEST(Shards, FamiliesAreShared) {
    const struct {
        int k, n;
        long long combinations, families;
        long long first_family, last_family, first_combination, last_combination;
    } cases[] = {
        {1, 1, 15, 3, 1, 3, 1, 15},    {2, 2, 15, 3, 3, 3, 11, 15}, {1, 2, 15, 3, 1, 2, 1, 10},
        {3, 7, 15, 3, 3, 3, 11, 15},   {4, 7, 15, 3, 4, 3, 16, 15}, {3, 4, 40, 10, 7, 8, 25, 32},
        {4, 4, 40, 10, 9, 10, 33, 40},
    };
    for (const auto& c : cases) {
        const ShardRange r = shard_range({c.k, c.n}, c.combinations, c.families);
        EXPECT_EQ(r.first_family, c.first_family) << c.k << "/" << c.n;
        EXPECT_EQ(r.last_family, c.last_family) << c.k << "/" << c.n;
        EXPECT_EQ(r.first_combination, c.first_combination) << c.k << "/" << c.n;
        EXPECT_EQ(r.last_combination, c.last_combination) << c.k << "/" << c.n;
        EXPECT_EQ(r.empty(), c.first_family > c.last_family);
    }
}

// GNU parallel runs the shards as its recipe in the README has it, and the merge is the whole run.
TEST(Shards, GnuParallelRunsTheShards) {
    const fs::path root = testing::scratch_dir("Shards_parallel");
    const fs::path deck = deck_with_whole_run(root);
    const fs::path out = root / "sweep";
    std::vector<std::string> dirs;
    for (int k = 1; k <= 7; ++k) {
        dirs.push_back((out / ("shard_" + std::to_string(k))).string());
        fs::create_directories(dirs.back());
    }
    const std::string command = "parallel --will-cite --joblog '" + (root / "joblog").string() +
                                "' --resume-failed '" TARVEN_BINARY "' --quiet --shard {}/7 --deck '" +
                                deck.string() + "' --output '" + out.string() +
                                "/shard_{}' ::: 1 2 3 4 5 6 7 " + "> '" + (root / "parallel.log").string() +
                                "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testing::read_text(root / "parallel.log");
    const auto merged = merge(deck, dirs, root / "merged");
    ASSERT_EQ(merged.status, 0) << merged.err;
    expect_whole_run(root / "merged", root / "output_dir");
}

}  // namespace
}  // namespace tarven
