// How a run ends never leaves a file that lies: an interrupted run keeps whole combinations in
// every file as .partial, with a manifest, and --resume finishes them byte for byte as an
// uninterrupted run; a refused write (a file size limit, a full disk) stops at once and keeps
// the same; files a run cannot replace are found before its first combination.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/sha256.hpp"
#include "safety/manifest.hpp"
#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/paced_run.hpp"
#include "support/rewritten_manifest.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;
using testing::finish_paced;
using testing::interrupt_paced;
using testing::PacedRun;
using testing::read_console_until;
using testing::start_paced;
using testing::start_tarven;
using testing::Started;
using testing::wait_for;

const fs::path golden_dir = fs::path(TARVEN_FIXTURES_DIR) / "golden" / "forest_stand";

int line_count(const fs::path& file) { return static_cast<int>(testing::read_lines(file).size()); }

// The value of "key" in the manifest (its first line that holds it), as text.
std::string manifest_value(const fs::path& output_dir, const std::string& key) {
    for (const std::string& line : testing::read_lines(output_dir / "manifest.json")) {
        const std::string marker = "\"" + key + "\": ";
        const std::size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        std::string value = line.substr(at + marker.size());
        if (!value.empty() && value.back() == ',') value.pop_back();
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

// Every fixed-format file of the run is a prefix of the golden file, and the tidy files hold
// `combinations` whole combinations (8 rows of results, 1 of layers each, after a heading).
void expect_whole_prefixes(const fs::path& output_dir, int combinations, const std::string& suffix) {
    for (const auto& entry : fs::directory_iterator(golden_dir)) {
        const std::string golden = testing::read_text(entry.path());
        const std::string partial =
            testing::read_text(output_dir / (entry.path().filename().string() + suffix));
        EXPECT_LE(partial.size(), golden.size()) << entry.path().filename();
        EXPECT_EQ(golden.compare(0, partial.size(), partial), 0) << entry.path().filename();
    }
    EXPECT_EQ(line_count(output_dir / ("results.csv" + suffix)), 1 + 8 * combinations);
    EXPECT_EQ(line_count(output_dir / ("layers.csv" + suffix)), 1 + combinations);
}

// The fixed-format files are the goldens; the tidy files, when a reference run is given, its own.
void expect_golden(const fs::path& output_dir, const fs::path* reference_dir = nullptr) {
    for (const auto& entry : fs::directory_iterator(golden_dir)) {
        EXPECT_EQ(testing::read_text(output_dir / entry.path().filename()), testing::read_text(entry.path()))
            << entry.path().filename();
    }
    if (reference_dir == nullptr) return;
    for (const char* tidy : {"results.csv", "layers.csv"}) {
        EXPECT_EQ(testing::read_text(output_dir / tidy), testing::read_text(*reference_dir / tidy)) << tidy;
    }
}

// An uninterrupted run of the forest example, for its tidy files (the goldens hold the others).
const fs::path& reference_run() {
    static const fs::path output = [] {
        const fs::path root = testing::scratch_dir("RunOutcomes_reference");
        const fs::path deck = testing::example_deck(root, "forest_stand", {});
        EXPECT_EQ(testing::run_tarven(deck, "", "--quiet").status, 0);
        return root / "output_dir";
    }();
    return output;
}

// A signal, and the combinations written when it is sent.
struct Interruption {
    int signal;
    int after;
};

class Interrupted : public ::testing::TestWithParam<Interruption> {};

TEST_P(Interrupted, KeepsWholeCombinationsAndResumesToTheSameFiles) {
    const Interruption& c = GetParam();
    SCOPED_TRACE(c.signal);
    const fs::path root = testing::scratch_dir("RunOutcomes_interrupt_" + std::to_string(c.signal));
    const fs::path deck = testing::example_deck(root, "forest_stand", {});
    const fs::path output_dir = root / "output_dir";
    PacedRun paced = start_paced(deck, {"--quiet"});
    const Started& run = paced.started;
    ASSERT_EQ(interrupt_paced(paced, c.after, c.signal), 128 + c.signal) << testing::read_text(run.err);
    // One line says it all.
    const std::string err = testing::read_text(run.err);
    const std::size_t line = err.find("tarven: interrupted by SIG");
    ASSERT_NE(line, std::string::npos) << err;
    const std::string last = err.substr(line);  // the last line of standard error
    const std::string tail =
        "; the output files are kept in ../output_dir as *.partial, whole up to it; "
        "tarven --resume continues the run\n";
    ASSERT_GT(last.size(), tail.size()) << err;
    EXPECT_EQ(last.substr(last.size() - tail.size()), tail) << err;
    EXPECT_EQ(last.find('\n'), last.size() - 1) << err;
    EXPECT_FALSE(fs::exists(output_dir / "forest_sigma_like.out"));
    const int done = std::stoi(manifest_value(output_dir, "combinations_completed"));
    EXPECT_GE(done, c.after);
    EXPECT_LT(done, 15);
    EXPECT_EQ(manifest_value(output_dir, "status").rfind("interrupted by SIG", 0), 0u);
    expect_whole_prefixes(output_dir, done, ".partial");

    const auto resumed = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(manifest_value(output_dir, "status"), "complete");
    expect_golden(output_dir, &reference_run());
    for (const auto& entry : fs::directory_iterator(output_dir)) {
        EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(RunOutcomes, Interrupted,
                         ::testing::Values(Interruption{SIGINT, 1}, Interruption{SIGTERM, 9}),
                         [](const ::testing::TestParamInfo<Interruption>& info) {
                             return std::string(info.param.signal == SIGINT ? "BySigint" : "BySigterm");
                         });

// Every file of a directory with its bytes.
std::map<std::string, std::string> files_of(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = testing::read_text(entry.path());
    return files;
}

// The names and sizes of the files of files_of, for a message.
std::string listing(const std::map<std::string, std::string>& files) {
    std::string text;
    for (const auto& [name, bytes] : files) text += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return text;
}

// A run interrupted while it computes its first combination writes nothing: no output file, no
// console log, no manifest, and the files of the run before it, which it would have replaced or
// removed (results.nc, without --netcdf), are as they were.
TEST(RunOutcomes, ARunInterruptedInItsFirstCombinationWritesNothing) {
    const fs::path root = testing::scratch_dir("RunOutcomes_first_combination");
    const fs::path deck = testing::example_deck(root, "broadleaf_c_band", {});
    const fs::path output_dir = root / "output_dir";
    ASSERT_EQ(testing::run_tarven(deck, "", "--quiet --netcdf").status, 0);
    const std::map<std::string, std::string> before = files_of(output_dir);
    ASSERT_EQ(before.count("results.nc"), 1u);

    PacedRun paced = start_paced(deck, {"--quiet"});
    // Sent once the console shows "I = 1": the text the first combination prints after it is
    // longer than the pipe's page and the run's output buffer (8 kB) together, so the run is
    // still computing it when the signal arrives.
    ASSERT_EQ(interrupt_paced(paced, 0, SIGINT), 128 + SIGINT) << testing::read_text(paced.started.err);
    const std::size_t first = paced.text.find("\nI = 1\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_GT(paced.text.size() - first, 4096u + 8192u + 1024u);
    EXPECT_EQ(paced.text.find("\nI = 2\n"), std::string::npos);
    const std::string err = testing::read_text(paced.started.err);
    const std::string said =
        "tarven: interrupted by SIGINT before the first combination; nothing was written\n";
    ASSERT_GE(err.size(), said.size()) << err;
    EXPECT_EQ(err.substr(err.size() - said.size()), said) << err;
    const std::map<std::string, std::string> after = files_of(output_dir);
    EXPECT_TRUE(after == before) << listing(before) << "before, " << listing(after) << "after";
}

// A run killed outright (SIGKILL: no handler runs) continues from the manifest it keeps up to date
// as it goes: at the start of the second family (combination 6) at the latest, the bytes written
// after it cut back, and the resumed run's files are those of a whole run.
TEST(RunOutcomes, AKilledRunResumesFromItsRunningManifest) {
    const fs::path root = testing::scratch_dir("RunOutcomes_killed");
    const fs::path deck = testing::example_deck(root, "forest_stand", {});
    const fs::path output_dir = root / "output_dir";
    PacedRun paced = start_paced(deck, {"--quiet"});
    ASSERT_TRUE(read_console_until(paced, "\nI = 9\n"));
    ::kill(paced.started.pid, SIGKILL);
    ASSERT_EQ(finish_paced(paced), -SIGKILL);
    EXPECT_EQ(manifest_value(output_dir, "status"), "running");
    const int recorded = std::stoi(manifest_value(output_dir, "combinations_completed"));
    EXPECT_GE(recorded, 6);
    EXPECT_LT(recorded, 15);
    EXPECT_GE(line_count(output_dir / "results.csv.partial"),
              1 + 8 * recorded);  // whole up to it, maybe more

    const auto resumed = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(manifest_value(output_dir, "status"), "complete");
    expect_golden(output_dir, &reference_run());
}

// A deck file edited while the run computes: the manifest records the bytes the readers read,
// so the interrupted run is not continued from the edited deck.
TEST(RunOutcomes, ResumeRefusesADeckEditedDuringTheRun) {
    const fs::path root = testing::scratch_dir("RunOutcomes_edited_during_run");
    const fs::path deck = testing::example_deck(root, "forest_stand", {});
    PacedRun paced = start_paced(deck, {"--quiet"});
    ASSERT_TRUE(read_console_until(paced, "\nI = 2\n"));  // the deck was read long before
    std::string ground = testing::read_text(deck / "ground.input");
    const std::string moisture = "soil moisture    0.2500                   0.2500";
    ASSERT_NE(ground.find(moisture), std::string::npos);
    ground.replace(ground.find(moisture), moisture.size(),
                   "soil moisture    0.3000                   0.3000");
    std::ofstream(deck / "ground.input", std::ios::binary | std::ios::trunc) << ground;
    ASSERT_EQ(interrupt_paced(paced, 2, SIGINT), 128 + SIGINT) << testing::read_text(paced.started.err);

    const auto resumed = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(resumed.status, 1);
    EXPECT_EQ(testing::without_notices(resumed.err),
              "tarven: cannot resume: ground.input has changed since the run began\n");
    EXPECT_TRUE(
        fs::exists(root / "output_dir" / "results.csv.partial"));  // the interrupted run's files are kept
}

// One digit changed in a .partial file, its size kept: the digest the manifest records refuses
// the resume, and the message says that the content differs, where the sizes agree.
TEST(RunOutcomes, ResumeRefusesAPartialFileChangedInOneDigit) {
    const fs::path root = testing::scratch_dir("RunOutcomes_digit_changed");
    const fs::path deck = testing::example_deck(root, "forest_stand", {});
    PacedRun paced = start_paced(deck, {"--quiet"});
    ASSERT_TRUE(read_console_until(paced, "\nI = 2\n"));
    ASSERT_EQ(interrupt_paced(paced, 2, SIGINT), 128 + SIGINT) << testing::read_text(paced.started.err);
    const fs::path partial = root / "output_dir" / "results.csv.partial";
    std::string text = testing::read_text(partial);
    const std::size_t first_row = text.find('\n') + 1;  // combination 1, inside the recorded bytes
    ASSERT_EQ(text.substr(first_row, 2), "1,");
    text[first_row] = '7';
    std::ofstream(partial, std::ios::binary | std::ios::trunc) << text;

    const auto resumed = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(resumed.status, 1);
    const std::string expected = "results.csv.partial is not what the interrupted run left (its ";
    EXPECT_NE(resumed.err.find(expected), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.err.find(" bytes differ in content: SHA-256 "), std::string::npos) << resumed.err;
    EXPECT_EQ(testing::read_text(partial), text);  // nothing cut back or rewritten
}

// A final name that became a directory while the run computed: at the end every other file goes
// into place, the blocked one stays complete as .partial, the manifest lists each file under the
// name it has, and the run says how to finish; --resume then puts the file in place, once its
// name is free, and the files are those of a whole run.
TEST(RunOutcomes, ARenameThatFailsAtTheEndLeavesAManifestOfWhatIsWhereAndResumeFinishes) {
    const fs::path root = testing::scratch_dir("RunOutcomes_rename_fails");
    const fs::path deck = testing::example_deck(root, "forest_stand", {});
    const fs::path output_dir = root / "output_dir";
    PacedRun paced = start_paced(deck, {"--quiet"});
    // The run is paused by its console, 13 combinations before its end.
    ASSERT_TRUE(read_console_until(paced, "\nI = 2\n"));
    fs::create_directory(output_dir / "results.csv");
    ASSERT_EQ(finish_paced(paced), 1);
    const std::string how =
        "tarven: failed writing ../output_dir/results.csv: Is a directory\n"
        "tarven: every combination is written, and the files are in place in ../output_dir but for "
        "results.csv, complete as results.csv.partial: remove what is at ../output_dir/results.csv, then "
        "tarven --resume puts it in place; manifest.json lists each file under the name it has\n";
    EXPECT_EQ(testing::without_notices(testing::read_text(paced.started.err)), how);

    std::string why;
    const std::optional<RunManifest> m = read_manifest(output_dir, why);
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(m->status, "failed writing results.csv: Is a directory");
    EXPECT_EQ(m->combinations_completed, 15);
    ASSERT_EQ(m->outputs.size(), 13u);  // eleven fixed-format files and two CSV files
    for (const OutputFileState& o : m->outputs) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(o.file, o.name == "results.csv" ? "results.csv.partial" : o.name);
        const std::string bytes = testing::read_text(output_dir / o.file);
        EXPECT_EQ(bytes.size(), o.size);
        Sha256 digest;
        digest.update(bytes);
        EXPECT_EQ(digest.hex(), o.sha256);
    }
    EXPECT_FALSE(fs::exists(output_dir / "layers.csv.partial"));

    // The name still blocked: refused before anything is touched.
    const auto blocked = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(testing::without_notices(blocked.err),
              "tarven: ../output_dir/results.csv exists and cannot be replaced: it is a directory\n"
              "tarven: this run wrote no output file; those in ../output_dir are left from an earlier run\n");
    EXPECT_EQ(manifest_value(output_dir, "status"), "failed writing results.csv: Is a directory");
    fs::remove(output_dir / "results.csv");
    const auto resumed = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(testing::without_notices(resumed.err),
              "tarven: every combination of the run was written; results.csv put in place\n");
    EXPECT_EQ(manifest_value(output_dir, "status"), "complete");
    expect_golden(output_dir, &reference_run());
    for (const auto& entry : fs::directory_iterator(output_dir)) {
        EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
    }
}

TEST(RunOutcomes, ResumeRefusesWhatItCannotContinue) {
    const fs::path root = testing::scratch_dir("RunOutcomes_refused_resume");
    const fs::path deck = testing::example_deck(root, "bare_soil", {});
    // Nothing to continue: no manifest, then a complete run.
    auto run = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tarven: cannot resume: there is no ../output_dir/manifest.json"),
              std::string::npos)
        << run.err;
    ASSERT_EQ(testing::run_tarven(deck, "", "--quiet").status, 0);
    run = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tarven: cannot resume: the run in ../output_dir is complete"), std::string::npos)
        << run.err;
    // The manifest edited by hand to say the run stopped: its digest gives the edit away.
    const fs::path manifest_path = root / "output_dir" / "manifest.json";
    const std::string written = testing::read_text(manifest_path);
    {
        std::string manifest = written;
        manifest.replace(manifest.find("\"complete\""), 10, "\"stopped: a test\"");
        std::ofstream(manifest_path, std::ios::binary | std::ios::trunc) << manifest;
    }
    run = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tarven: cannot resume: ../output_dir is damaged: manifest.json was changed after "
                           "the run wrote it (its content has SHA-256 "),
              std::string::npos)
        << run.err;
    // A run of another version.
    std::ofstream(manifest_path, std::ios::binary | std::ios::trunc) << written;
    testing::rewrite_manifest(root / "output_dir", [](RunManifest& m) {
        m.status = "stopped: a test";
        m.version = "0.9";
    });
    run = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tarven: cannot resume: the run was made by version 0.9, this is 1.5"),
              std::string::npos)
        << run.err;
    // A deck file changed since the run stopped.
    std::ofstream(manifest_path, std::ios::binary | std::ios::trunc) << written;
    testing::rewrite_manifest(root / "output_dir", [](RunManifest& m) { m.status = "stopped: a test"; });
    std::ofstream(deck / "sensor.input", std::ios::app) << "one more comment line\n";
    run = testing::run_tarven(deck, "", "--quiet --resume");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tarven: cannot resume: sensor.input has changed since the run"),
              std::string::npos)
        << run.err;
}

// A file that reaches the process's size limit: the write fails (EFBIG, not a kill by SIGXFSZ),
// the run stops at once with every file whole up to the combination before, the earlier run's
// files untouched, and --resume finishes the run.
// A refused write stops the run at once, every file whole to the combination before; the run
// continues to the files of a whole run. In order, and side by side on three threads; and with a
// limit that the second combination reaches, so that the continued run starts at the second and
// computes every stage there, none having records of the first.
struct SizeLimit {
    const char* name;
    const char* threads;  // empty: the default
    rlim_t bytes;
    int done;  // the combinations whole when the write fails; 0: some
};

class RefusedWrite : public ::testing::TestWithParam<SizeLimit> {};

TEST_P(RefusedWrite, StopsAtOnceAndKeepsWholeCombinations) {
    const std::string threads = GetParam().threads;
    const fs::path root = testing::scratch_dir(std::string("RunOutcomes_file_size_") + GetParam().name);
    const fs::path deck = testing::example_deck(root, "forest_stand", {});
    const fs::path output_dir = root / "output_dir";
    for (const auto& entry : fs::directory_iterator(golden_dir))
        fs::copy(entry.path(), output_dir);  // an earlier run
    std::vector<std::string> options{"--quiet"};
    if (!threads.empty()) options.insert(options.end(), {"--threads", threads});
    const Started run = start_tarven(deck, options, GetParam().bytes);
    EXPECT_EQ(wait_for(run), 1);
    const std::string err = testing::read_text(run.err);
    EXPECT_NE(err.find("tarven: failed writing ../output_dir/polarimetric.out.partial: File too large"),
              std::string::npos)
        << err;
    EXPECT_EQ(manifest_value(output_dir, "status"), "failed writing polarimetric.out: File too large");
    const int done = std::stoi(manifest_value(output_dir, "combinations_completed"));
    EXPECT_GE(done, 1);
    EXPECT_LT(done, 15);
    if (GetParam().done != 0) {
        EXPECT_EQ(done, GetParam().done);
    }
    expect_whole_prefixes(output_dir, done, ".partial");
    expect_golden(output_dir);  // the earlier run's files, untouched

    const auto resumed =
        testing::run_tarven(deck, "", "--quiet --resume" + (threads.empty() ? "" : " --threads " + threads));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    expect_golden(output_dir);
    expect_whole_prefixes(output_dir, 15, "");
}

INSTANTIATE_TEST_SUITE_P(RunOutcomes, RefusedWrite,
                         ::testing::Values(SizeLimit{"InOrder", "", 8192, 0},
                                           SizeLimit{"InBlocks", "3", 8192, 0},
                                           SizeLimit{"AtTheSecondCombination", "", 5500, 1}),
                         [](const ::testing::TestParamInfo<SizeLimit>& info) {
                             return std::string(info.param.name);
                         });

// A full disk: a 256 kB tmpfs as the output directory, where the test may mount one.
TEST(RunOutcomes, AFullDiskStopsAtOnceAndKeepsWholeCombinations) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const fs::path root = testing::scratch_dir("RunOutcomes_full_disk");
    const fs::path deck = testing::example_deck(root, "forest_stand", {});
    const fs::path output_dir = root / "output_dir";
    if (::mount("tmpfs", output_dir.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs";
    const auto run = testing::run_tarven(deck, "", "--quiet");
    const std::string manifest_status = manifest_value(output_dir, "status");
    const int done =
        manifest_status.empty() ? -1 : std::stoi(manifest_value(output_dir, "combinations_completed"));
    if (run.status == 1) {
        EXPECT_NE(run.err.find(": No space left on device"), std::string::npos) << run.err;
        EXPECT_NE(manifest_status.find(": No space left on device"), std::string::npos) << manifest_status;
        expect_whole_prefixes(output_dir, done, ".partial");
    }
    ::umount(output_dir.c_str());
    EXPECT_EQ(run.status, 1) << "the run fitted in 256 kB: " << run.err;
}

// Files a run cannot replace, an error log it cannot write and a deck file it cannot read are
// found before the first combination, as an unprivileged user (uid 65534), and nothing is
// truncated.
TEST(RunOutcomes, FilesTheRunCannotReplaceAreFoundBeforeItStarts) {
    if (::geteuid() != 0) GTEST_SKIP() << "switching to uid 65534 needs root";
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    const auto prepare = [](const std::string& name) {
        const fs::path root = testing::scratch_dir("RunOutcomes_" + name);
        const fs::path deck = testing::example_deck(root, "bare_soil", {});
        fs::permissions(root, fs::perms::all);
        fs::permissions(root / "output_dir", fs::perms::all);
        return deck;
    };
    // An earlier run's file that this user may not replace.
    {
        const fs::path deck = prepare("read_only_output");
        const fs::path kept = deck.parent_path() / "output_dir" / "forest_trans.out";
        std::ofstream(kept) << "an earlier run's transmissivities\n";
        fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        for (const char* arguments : {"--quiet", "--check"}) {
            const auto run = testing::run_tarven(deck, as_nobody, arguments);
            EXPECT_EQ(run.status, 1) << arguments;
            EXPECT_NE(run.err.find(
                          "tarven: ../output_dir/forest_trans.out exists and cannot be replaced: Permission "
                          "denied (remove it or make it writable)"),
                      std::string::npos)
                << run.err;
        }
        EXPECT_EQ(testing::read_text(kept), "an earlier run's transmissivities\n");
        for (const auto& entry : fs::directory_iterator(deck.parent_path() / "output_dir")) {
            EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
        }
    }
    // An error log this user cannot write: found before the run; a deck error is still named.
    {
        const fs::path deck = prepare("read_only_error_log");
        const fs::path log = deck.parent_path() / "output_dir" / "error_messages.output";
        std::ofstream(log) << "an earlier message\n";
        fs::permissions(log, fs::perms::owner_read | fs::perms::others_read);
        auto run = testing::run_tarven(deck, as_nobody, "--quiet");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(
                      "tarven: ../output_dir/error_messages.output exists and cannot be written, so a deck "
                      "error could not be logged: Permission denied"),
                  std::string::npos)
            << run.err;
        testing::TextFile sensor;
        const auto lines = testing::read_lines(deck / "sensor.input");
        for (std::size_t n = 0; n < lines.size(); ++n) sensor.set_line(static_cast<int>(n + 1), lines[n]);
        sensor.put(21, 67, 71, "0.00");
        std::ofstream(deck / "sensor.input") << sensor.str();
        run = testing::run_tarven(deck, as_nobody, "--quiet");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(
            run.err.find("tarven: sensor.input:21:67-71: look angle step: 0: a step of 0 gives one value"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(testing::read_text(log), "an earlier message\n");
    }
    // A deck file this user cannot read.
    {
        const fs::path deck = prepare("unreadable_deck_file");
        fs::permissions(deck / "ground.input", fs::perms::owner_read | fs::perms::owner_write);
        for (const char* arguments : {"--quiet", "--check"}) {
            const auto run = testing::run_tarven(deck, as_nobody, arguments);
            EXPECT_EQ(run.status, 1) << arguments;
            EXPECT_NE(run.err.find("tarven: cannot open input file ground.input in .: Permission denied"),
                      std::string::npos)
                << run.err;
        }
        EXPECT_TRUE(fs::is_empty(deck.parent_path() / "output_dir"));
    }
}

// The end-of-run count of sigma0 above +10 dB comes from each combination's own results, on any
// number of threads: bare soil near nadir, 7503 cheap combinations (blocks of many on a worker).
TEST(RunOutcomes, TheStrongBackscatterCountIsTheSameOnAnyNumberOfThreads) {
    using testing::overwrite;
    const fs::path root = testing::scratch_dir("RunOutcomes_strong_backscatter");
    const fs::path deck = testing::example_deck(
        root, "bare_soil",
        {overwrite("sensor.input", 21, 17, " 0.00"), overwrite("sensor.input", 21, 67, " 1.00"),
         overwrite("ground.input", 23, 18, "0.0500"), overwrite("ground.input", 23, 43, "0.4500"),
         overwrite("ground.input", 23, 68, "0.0100"), overwrite("parameter_nesting.input", 16, 23, "  3")});
    // The combinations with a sigma0 above +10 dB, counted from results.csv.
    const auto strong_combinations = [&] {
        std::set<std::string> strong;
        const std::vector<std::string> lines = testing::read_lines(root / "output_dir" / "results.csv");
        for (std::size_t n = 1; n < lines.size(); ++n) {
            std::vector<std::string> cells;
            std::stringstream row(lines[n]);
            for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
            // combination, family, look angle, frequency, soil moisture, term, then the four dB
            // values (empty where a term has no backscatter)
            for (std::size_t c = 6; c < 10; ++c) {
                if (!cells.at(c).empty() && std::stod(cells[c]) > 10.0) strong.insert(cells[0]);
            }
        }
        return strong.size();
    };
    std::string first;
    for (const char* threads : {"1", "2", "7"}) {
        SCOPED_TRACE(threads);
        const auto run = testing::run_tarven(deck, "", std::string("--quiet --threads ") + threads);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::size_t at = run.err.find("tarven: warning: sigma0 exceeds +10 dB in ");
        ASSERT_NE(at, std::string::npos) << run.err;
        const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
        if (first.empty()) first = line;
        EXPECT_EQ(line, first);
        EXPECT_NE(line.find(" in " + std::to_string(strong_combinations()) + " combinations "),
                  std::string::npos)
            << line;
    }
}

// By default a run takes one thread per CPU it may run on (its affinity mask), not per CPU of
// the machine; TARVEN_THREADS and --threads choose for it.
TEST(RunOutcomes, TheDefaultThreadsAreTheCpusTheRunMayUse) {
    const fs::path root = testing::scratch_dir("RunOutcomes_threads");
    const fs::path deck = testing::example_deck(root, "bare_soil", {});
    const struct {
        const char* environment;
        const char* arguments;
        const char* threads;
    } cases[] = {
        {"taskset -c 0", "--quiet", "1"},
        {"taskset -c 0,1", "--quiet", "2"},
        {"TARVEN_THREADS=5 taskset -c 0,1", "--quiet", "5"},
        {"taskset -c 0", "--quiet --threads 3", "3"},
    };
    for (const auto& c : cases) {
        const auto run = testing::run_tarven(deck, c.environment, c.arguments);
        ASSERT_EQ(run.status, 0) << c.environment << ": " << run.err;
        EXPECT_EQ(manifest_value(root / "output_dir", "threads"), std::string(c.threads) + "}")
            << c.environment;
    }
}

}  // namespace
}  // namespace tarven
