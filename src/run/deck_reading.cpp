#include "run/deck_reading.hpp"

#include "sweep/start_loop.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "common/joined.hpp"
#include "common/output_file.hpp"
#include "common/stop.hpp"
#include "input/deck_lint.hpp"
#include "input/readers.hpp"
#include "input/swept_values.hpp"
#include "input/value_ranges.hpp"
#include "output/write_data.hpp"
#include "run/run_account.hpp"
#include "safety/manifest.hpp"
#include "safety/output_lock.hpp"

namespace tarven {

namespace {

// Refuses the values of a deck that no physics allows, all of them at once, before any output
// file is opened; for a deck that runs, warns of values outside a model's fitted range. A code
// or value that a stage would stop on stops the run here, as that stage would, with its error
// code or console line.
void check_deck_values(const Records& records, std::ostream& diagnostics) {
    const DeckValueProblems problems =
        deck_value_problems(records.config, records.registry, records.sweep.i_nest);
    print_value_problems(problems, problems.errors.empty() && problems.stops.empty(), diagnostics);
    if (!problems.errors.empty()) throw Stop{};  // its lines are printed
    if (!problems.stops.empty()) throw problems.stops.front().stop;
}

// Refuses loop levels that the sweep cannot nest (variables that share a level with different
// numbers of values), as the first combination's set-up would, on a copy of the records.
void check_loop_levels(const Records& records) {
    const auto probe = std::make_unique<Records>(records);
    DiscardingConsole quiet;
    start_sweep(*probe, quiet.console);
}

}  // namespace

void print_value_problems(const DeckValueProblems& problems, bool warnings, std::ostream& diagnostics) {
    // The warnings first, so that the lines of a stop end the report together.
    if (warnings) {
        for (const std::string& w : problems.warnings) diagnostics << "tarven: warning: " << w << '\n';
    }
    for (const std::string& e : problems.errors) diagnostics << "tarven: " << e << '\n';
    for (const StageStop& s : problems.stops) diagnostics << "tarven: " << s.line << '\n';
}

std::vector<DeckFileDigest> read_checked_input(const RunPaths& paths, Records& records,
                                               std::ostream& diagnostics) {
    DeckDirectory deck(paths.deck_dir);
    read_input(deck, records);
    if (const std::size_t findings = deck_findings(deck, records).size(); findings > 0) {
        diagnostics << "tarven: warning: " << findings_summary(findings) << '\n';
    }
    check_deck_values(records, diagnostics);
    check_loop_levels(records);
    // Each file by the digest of the bytes its readers read, so that the manifest and a resume
    // compare what the run computed with, not what the directory holds later.
    std::vector<DeckFileDigest> files;
    for (const FileRead& f : deck.reading().files) {
        const auto same = std::find_if(files.begin(), files.end(),
                                       [&](const DeckFileDigest& d) { return d.name == f.name; });
        if (same == files.end()) {
            files.push_back({f.name, f.sha256});
        } else if (same->sha256 != f.sha256) {
            stop_with_diagnostic(f.name + " changed while the run read it; run it again");
        }
    }
    return files;
}

void refuse_unwritable_outputs(const RunOptions& options, const Configuration& config) {
    const std::filesystem::path& dir = options.paths.output_dir;
    std::vector<std::string> problems =
        output_file_problems(dir, OutputWriter::file_names(config, options.formats));
    if (std::string problem = unwritable_directory_problem(dir); !problem.empty())
        problems.push_back(problem);
    if (problems.empty()) return;
    std::string lines;
    for (const std::string& p : problems) lines += (lines.empty() ? "" : "\n") + p;
    throw Stop{0, {}, lines};
}

}  // namespace tarven
