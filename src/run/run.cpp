#include "run/run.hpp"

#include "safety/output_directory.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/error_log.hpp"
#include "common/joined.hpp"
#include "common/output_file.hpp"
#include "common/stop.hpp"
#include "common/version.hpp"
#include "dielectric/dielectric.hpp"
#include "input/deck_lint.hpp"
#include "input/readers.hpp"
#include "input/swept_values.hpp"
#include "input/value_ranges.hpp"
#include "output/result_records.hpp"
#include "output/strong_backscatter.hpp"
#include "output/tidy_results.hpp"
#include "output/write_data.hpp"
#include "plan/sweep_plan.hpp"
#include "run/biomass_bound.hpp"
#include "run/combination.hpp"
#include "run/progress.hpp"
#include "run/run_account.hpp"
#include "safety/interrupts.hpp"
#include "safety/manifest.hpp"
#include "safety/output_lock.hpp"
#include "safety/put_in_place.hpp"
#include "safety/size_guards.hpp"
#include "safety/stale_outputs.hpp"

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

// Reads the deck and refuses what a run cannot compute; a deck with fields that may not say
// what was meant gets one line, and --check lists them. Returns the names of the files read.
std::vector<DeckFileDigest> read_checked_input(const RunPaths& paths, Records& records,
                                               std::ostream& diagnostics) {
    DeckDirectory deck(paths.deck_dir);
    read_input(deck, records);
    if (const std::size_t findings = deck_findings(deck, records).size(); findings > 0) {
        diagnostics << "tarven: warning: " << findings_summary(findings) << '\n';
    }
    check_deck_values(records, diagnostics);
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

// A stop inside a combination whose only report is a console line (a series that does not
// converge) says on standard error too which combination stopped, by its varying inputs.
void name_the_combination(Stop& stop, int combination, const Records& records) {
    if (!stop.diagnostic.empty() || stop.console_line.empty()) return;
    std::string inputs;
    for (const int j : varying_variables(records.sweep)) {
        const int index = records.sweep.i_count(j, 2);
        const std::string value = table_permittivity(j, records.config.l_configure) != nullptr
                                      ? "row " + std::to_string(index)
                                      : swept_value_text(j, index, current_value(records.registry, j),
                                                         records.config.l_configure, records.registry);
        inputs += (inputs.empty() ? " (" : ", ") + std::string(swept_variable(j).name) + " " + value;
    }
    if (!inputs.empty()) inputs += ")";
    const std::size_t text = stop.console_line.find_first_not_of(' ');
    stop.diagnostic = "tarven: combination " + std::to_string(combination) + inputs +
                      " stopped: " + stop.console_line.substr(text == std::string::npos ? 0 : text);
}

// Stops the run, before its first combination, when it could not create or replace its output
// files or log a deck error: every reason, one line each.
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

// The deck files read and their SHA-256, as the cube's attributes name them.
std::vector<std::pair<std::string, std::string>> digest_pairs(const std::vector<DeckFileDigest>& digests) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const DeckFileDigest& d : digests) pairs.emplace_back(d.name, d.sha256);
    return pairs;
}

// What the manifest of a run records beyond its files.
struct RunLedger {
    std::vector<DeckFileDigest> deck_files;  // the files the readers read, with their bytes' digests
    long long planned = 0;                   // combinations
    int threads = 0;
    int threads_started = 0;  // of `threads`, those the system started (0: none asked yet)
    int interrupted_by = 0;   // the signal that ended the run, or 0
    std::string stop_reason;
    ShardRange shard;                  // --shard: what this run computes of the sweep
    std::vector<std::string> removed;  // output files of an earlier run, removed at the start
    // --resume of a run whose every combination is written: its manifest, whose files this run
    // only puts in place.
    std::optional<RunManifest> written_run;
};

// --shard: the shard's range of the sweep, planned on a copy of the records set up for the
// first combination.
ShardRange plan_shard(const RunOptions& options, const Records& records, const CycleSwitches& cycle,
                      std::ostream& diagnostics) {
    auto probe = std::make_unique<Records>(records);
    CycleSwitches probe_cycle = cycle;
    DiscardingConsole quiet;
    start_loop(probe_cycle, probe->config, probe->registry, probe->dielectric, probe->sweep, quiet.console);
    const SweepPlan plan = sweep_plan(*probe, options.formats);
    refuse_oversized_run(plan, options.paths.output_dir, options.force,
                         diagnostics);  // before the sweep is advanced to the shard
    return shard_range(options.shard, plan.combinations, plan.families);
}

// Advances the sweep past the combinations before the shard's first, without computing.
void skip_to_shard(Records& records, OutputWriter& writer, CycleSwitches& cycle, const ShardRange& shard) {
    DiscardingConsole quiet;
    for (long long k = 1; k < shard.first_combination; ++k) {
        start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep, quiet.console);
        records.sweep.l_flags(flag::first_cycle_done) = true;
    }
    writer.start_after_family(static_cast<int>(shard.first_family - 1));
}

// --resume: the manifest of the interrupted run in the output directory must be of this program
// and version, for the same deck files and options, and its .partial files as it left them;
// the sweep is then advanced to the last combination they hold, without computing, and the
// files reopened. Returns that combination.
int continue_run(const RunOptions& options, Records& records, OutputWriter& writer, CycleSwitches& cycle,
                 RunLedger& ledger) {
    const auto refuse = [](const std::string& why) { stop_with_diagnostic("cannot resume: " + why); };
    std::string why;
    const std::optional<RunManifest> m = read_manifest(options.paths.output_dir, why);
    if (!m) refuse(why);
    if (m->status == "complete") refuse("the run in " + options.paths.output_dir.string() + " is complete");
    if (m->version != program_version)
        refuse("the run was made by version " + m->version + ", this is " + program_version);
    if (m->csv != options.formats.csv) {
        refuse(std::string("the run was made ") + (m->csv ? "with" : "without") + " the CSV files");
    }
    if (m->fixed != options.formats.fixed) {
        refuse(std::string("the run was made ") + (m->fixed ? "with" : "without") +
               " the fixed-format files");
    }
    if (const std::string shard = options.shard.chosen() ? shard_text(options.shard) : "";
        m->shard != shard) {
        refuse("the run was " + (m->shard.empty() ? "the whole sweep" : "shard " + m->shard) + ", this is " +
               (shard.empty() ? "the whole sweep" : "shard " + shard));
    }
    const std::vector<DeckFileDigest>& now = ledger.deck_files;
    if (now.size() != m->deck_files.size()) refuse("the deck reads other files than the run did");
    for (std::size_t n = 0; n < now.size(); ++n) {
        if (now[n].name != m->deck_files[n].name || now[n].sha256 != m->deck_files[n].sha256) {
            refuse(now[n].name + " has changed since the run began");
        }
    }
    const int done = m->combinations_completed;
    if (done < 1) refuse("the run completed no combination");
    if (every_combination_written(*m)) {
        ledger.written_run = *m;
        return done;
    }
    DiscardingConsole quiet;
    auto& first_cycle_done = records.sweep.l_flags(flag::first_cycle_done);
    for (int k = 1; k <= done; ++k) {
        start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep, quiet.console);
        if (k == 1) ledger.planned = sweep_plan(records).combinations;
        first_cycle_done = true;
    }
    if (ledger.planned != m->combinations_planned || !cycle.more_combinations) {
        refuse("the run planned " + std::to_string(m->combinations_planned) + " combinations, this deck " +
               std::to_string(ledger.planned));
    }
    if (const std::string failed = writer.resume({done, m->families_completed, m->outputs}, records);
        !failed.empty()) {
        refuse(failed);
    }
    return done;
}

// The log of the whole console text of a run; a continued run appends to it.
void open_console_log(const std::filesystem::path& output_dir, bool append, OutputFileStream& log) {
    const std::filesystem::path path = output_dir / console_log_name;
    if (!log.open(path, append ? WriteMode::append : WriteMode::truncate))
        stop_with_diagnostic("cannot write " + path.string() + ": " + write_failure_text(log.error()));
}

// What a run reports beside its output files: its console text until the run starts (kept in
// memory, so that a run refused before leaves no log), then its log; the account on standard
// output; the series that ran out of terms.
struct RunReport {
    RunReport(std::ostream& out, bool verbose) : account(out, !verbose) {}
    std::ostringstream text_before_start;
    OutputFileStream console_log;
    std::streamoff console_log_whole = 0;  // its bytes after the last whole combination
    bool console_log_failed = false;
    RunAccount account;
    UnconvergedSeries series;
    StrongBackscatterTally strong_backscatter;  // combinations beyond first-order transfer
};

// Once the run's size is known and refused by no guard, before its first combination.
void start_reports(const RunOptions& options, const SweepPlan& plan, Console& console, RunReport& report) {
    open_console_log(options.paths.output_dir, options.resume, report.console_log);
    report.console_log << report.text_before_start.str();
    console.write_to(report.console_log);
    report.account.started(plan.combinations, plan.families, output_size_text(plan));
}

// After each combination the log holds its text, for a look at a long run. A log that cannot be
// written is closed and warned of, and the run goes on: the output files come first.
void flush_console_log(Console& console, RunReport& report, const std::filesystem::path& output_dir,
                       int combination, std::ostream& diagnostics) {
    console.flush();
    OutputFileStream& log = report.console_log;
    if (!log.is_open()) return;
    if (log) {
        report.console_log_whole = log.tellp();
        return;
    }
    const int error = errno;
    log.close();
    report.console_log_failed = true;
    diagnostics << "tarven: warning: failed writing " << (output_dir / console_log_name).string() << ": "
                << std::strerror(error) << "; it lacks the console text from combination " << combination
                << " on\n";
}

// A log that failed is cut back to its whole combinations at the end of the run, which leaves
// the space its last text took on a full disk to the manifest.
void cut_back_failed_console_log(const RunReport& report, const std::filesystem::path& output_dir) {
    if (!report.console_log_failed) return;
    std::error_code ignored;
    std::filesystem::resize_file(output_dir / console_log_name,
                                 static_cast<std::uintmax_t>(report.console_log_whole), ignored);
}

// The combinations a run computes: the whole sweep, the rest of an interrupted run, or a shard's
// range of families.
struct CombinationRange {
    int done_before = 0;   // combinations before its first: already in the files, or other shards'
    long long last = 0;    // its last combination (0: the sweep's last)
    int other_shards = 0;  // combinations of the shards before this one
};

// Chooses the range and advances the sweep to it; nothing when the run's shard has no family.
std::optional<CombinationRange> choose_range(const RunOptions& options, Records& records,
                                             OutputWriter& writer, CycleSwitches& cycle, RunLedger& ledger,
                                             std::ostream& diagnostics) {
    CombinationRange range;
    if (options.shard.chosen()) {
        ledger.shard = plan_shard(options, records, cycle, diagnostics);
        if (ledger.shard.empty()) {
            diagnostics << "tarven: shard " << shard_text(options.shard) << " has no family: the sweep has "
                        << ledger.shard.families << (ledger.shard.families == 1 ? " family" : " families")
                        << "; nothing is written\n";
            return std::nullopt;
        }
        ledger.planned = ledger.shard.combinations;
        range.other_shards = static_cast<int>(ledger.shard.first_combination - 1);
        range.last = ledger.shard.last_combination;
    }
    if (options.resume) {
        range.done_before = continue_run(options, records, writer, cycle, ledger);
    } else if (options.shard.chosen()) {
        range.done_before = range.other_shards;
        skip_to_shard(records, writer, cycle, ledger.shard);
    }
    return range;
}

// Once the first combination the run computes is formed (`formed`; null when it stopped): the
// size guards, then the run's size (a shard's own) on standard error and the reports.
void announce_start(const RunOptions& options, const Records& records, const CombinationRange& range,
                    int combination, RunLedger& ledger, Progress& progress, Console& console,
                    RunReport& report, std::ostream& diagnostics, const FormedCombination* formed) {
    const SweepPlan plan = sweep_plan(records, options.formats, formed);
    refuse_oversized_run(plan, options.paths.output_dir, options.force,
                         diagnostics);  // before any output file is opened
    if (combination == 1 && range.last == 0) ledger.planned = plan.combinations;
    SweepPlan shown = plan;
    if (range.last != 0) {
        shown.combinations = ledger.shard.last_combination - range.other_shards;
        shown.families = ledger.shard.last_family - ledger.shard.first_family + 1;
        if (options.formats.fixed)
            shown.output_bytes = estimate_output_bytes(records, shown.combinations, shown.families);
        if (options.formats.csv) {
            const std::optional<long long> measured =
                formed && !formed->results_rows.empty()
                    ? std::optional(csv_result_bytes(formed->results_rows, formed->layers_row,
                                                     varying_variables(records.sweep).size()))
                    : std::nullopt;
            shown.csv_bytes = estimate_csv_bytes(records, shown.combinations, shown.families, measured);
        }
    }
    progress.start(shown.combinations, shown.families, output_size_text(shown));
    if (range.last != 0) {
        diagnostics << "tarven: shard " << shard_text(options.shard) << ": combinations "
                    << ledger.shard.first_combination << " to " << range.last << " and families "
                    << ledger.shard.first_family << " to " << ledger.shard.last_family << " of "
                    << ledger.shard.combinations << " combinations in " << ledger.shard.families
                    << " families\n";
    }
    start_reports(options, shown, console, report);
}

// A signal asked the run to end: after the combination in hand, with every file whole up to it.
// Before the run has written anything (its first combination, its log, the removal of an earlier
// run's files), it leaves the output directory as it found it.
[[noreturn]] void stop_interrupted(int signal, int combination, const RunOptions& options, RunLedger& ledger,
                                   const OutputWriter& writer) {
    ledger.interrupted_by = signal;
    const std::string by = std::string("tarven: interrupted by ") + signal_name(signal);
    throw Stop{0,
               {},
               !writer.wrote_files()
                   ? by + " before the first combination; nothing was written"
                   : by + " after combination " + std::to_string(combination) + " of " +
                         std::to_string(ledger.planned) + "; the output files are kept in " +
                         options.paths.output_dir.string() +
                         " as *.partial, whole up to it; tarven --resume continues the run",
               128 + signal};
}

RunManifest run_manifest(const RunOptions& options, const OutputWriter& writer, const RunLedger& ledger,
                         int status, bool running = false);

// The manifest of a run in progress, at its last whole combination: written once its files hold
// the first and brought up to date at every family and every few seconds, so that a run killed
// outright (SIGKILL, a second signal, a power cut) continues from it. A manifest that cannot be
// written now is written again at the end, where its failure counts.
constexpr double running_manifest_seconds = 2.0;

void write_running_manifest(const RunOptions& options, const OutputWriter& writer, const RunLedger& ledger) {
    write_manifest(options.paths.output_dir, run_manifest(options, writer, ledger, 0, true));
}

// Where the combinations of a run go once computed, in sweep order: the output files, then the
// reports.
struct CombinationSink {
    const RunOptions& options;
    OutputWriter& writer;
    Console& console;
    RunReport& report;
    Progress& progress;
    std::ostream& diagnostics;
    int other_shards;
    long long total;  // the combinations the run computes
    const RunLedger& ledger;
    std::chrono::steady_clock::time_point manifest_written = std::chrono::steady_clock::now();

    void write(bool new_family, const Records& records, int combination) {
        write(new_family, records, nullptr, combination);
    }
    // `formed`: the record lines formed already (null: formed here).
    void write(bool new_family, const Records& records, const FormedCombination* formed, int combination) {
        try {
            if (formed) {
                writer.write_formed(new_family, records, *formed, combination);
            } else {
                writer.write_data(new_family, records, combination);
            }
        } catch (Stop& stop) {
            name_the_combination(stop, combination, records);
            throw;
        }
        // The combination's own sigma0: a worker's records may have gone on to later ones.
        tally_strong_backscatter(formed ? formed->sigma_0 : records.output.sigma_0, combination,
                                 report.strong_backscatter);
        flush_console_log(console, report, options.paths.output_dir, combination, diagnostics);
        const auto now = std::chrono::steady_clock::now();
        if (new_family ||
            std::chrono::duration<double>(now - manifest_written).count() >= running_manifest_seconds) {
            write_running_manifest(options, writer, ledger);
            manifest_written = now;
        }
        progress.done(combination - other_shards);
        if (options.on_progress) options.on_progress(combination - other_shards, total);
    }
};

// Whether the sweep has a combination after `combination` in the run's range.
bool another_in_range(const CycleSwitches& cycle, const CombinationRange& range, int combination) {
    return cycle.more_combinations && (range.last == 0 || combination < range.last);
}

// The threads a run uses, as the system started them (fewer than asked when it refuses some).
void note_threads_started(int started, RunLedger& ledger) {
    ledger.threads_started =
        ledger.threads_started == 0 ? started : std::min(ledger.threads_started, started);
}

// The combinations after `combination`, the last written, one after the other, each stage reusing
// the records of the combination before when its inputs did not change; the threads of `workers`
// share each combination's averages.
void run_in_order(const CombinationRange& range, int combination, Records& records, CycleSwitches& cycle,
                  ScatteringWorkers& workers, StageMemo& memo, const InterruptWatch& interrupts,
                  CombinationSink& sink, RunLedger& ledger) {
    while (another_in_range(cycle, range, combination)) {
        if (const int signal = interrupts.pending())
            stop_interrupted(signal, combination, sink.options, ledger, sink.writer);
        ++combination;
        start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep, sink.console);
        try {
            compute_combination(cycle, combination, records, workers, sink.console, sink.report.series, memo);
        } catch (Stop& stop) {
            name_the_combination(stop, combination, records);
            throw;
        }
        sink.write(cycle.new_family, records, combination);
    }
}

// A combination computed by a worker, with its record lines, kept until its turn to be written.
struct ComputedCombination {
    int number = 0;
    bool new_family = false;
    FormedCombination formed;
    // As its stages left them, where the writer reads more than the configuration: where it
    // begins a family, and where it stopped (null elsewhere).
    std::unique_ptr<Records> records;
    std::string console_text;
    SeriesTally series_lines;
    UnconvergedSeries series;
    std::exception_ptr failure;  // its stop, which ends its block
};

// Contiguous combinations that one worker computes in sweep order, from the records of the first
// as start_loop leaves them. The records of the combination before are another worker's, so the
// worker first brings its records to where that combination left them: it computes the stages the
// first combination reuses, at its inputs, which for those stages are the inputs of the
// combination before too, with their console text and series discarded.
// Then it computes the first combination as one thread would have. No output byte depends on
// where a block starts, as none depends on where a shard or a resumed run starts.
struct CombinationBlock {
    int first = 0;
    int count = 0;
    bool run_start = false;          // the first combination of the run, whose records are as one thread's
    std::unique_ptr<Records> start;  // then the records of the last combination computed
    CycleSwitches cycle;
    FamilyCursor family;  // at the first combination
    bool first_begins_family = false;
    std::string first_console;                  // start_loop's console text of the first combination
    std::vector<ComputedCombination> computed;  // fewer than count after a stop or an interruption
};

// The records of the combination before the first of a block, as far as the first reuses them.
void rebuild_reused_records(const CycleSwitches& cycle, int combination, Records& records,
                            ScatteringWorkers& workers, StageMemo& memo) {
    const FArray<bool, 175> switches = records.sweep.l_flags;
    recompute_reused_stages(records.config, switches, records.sweep);
    DiscardingConsole quiet;
    UnconvergedSeries uncounted;
    compute_combination(cycle, combination, records, workers, quiet.console, uncounted, memo);
    records.sweep.l_flags = switches;
}

// The workers that compute blocks side by side, each with a scattering worker of its own.
struct BlockWorkers {
    explicit BlockWorkers(int threads) : pool(threads) {
        for (int w = 0; w < pool.size(); ++w)
            scattering.push_back(std::make_unique<ScatteringWorkers>(1, pool.size()));
    }
    WorkerPool pool;
    std::vector<std::unique_ptr<ScatteringWorkers>> scattering;
};

// The combinations after `combination` (the one the records hold, when `started`) as blocks of at
// most `size`, at most `count` blocks. The main records only step through the sweep.
std::vector<CombinationBlock> next_blocks(const CombinationRange& range, int& combination, bool& started,
                                          Records& records, CycleSwitches& cycle, FamilyCursor& family,
                                          int count, int size) {
    std::vector<CombinationBlock> blocks;
    DiscardingConsole quiet;  // the worker's start_loop writes these lines again
    auto& first_cycle_done = records.sweep.l_flags(flag::first_cycle_done);
    while (static_cast<int>(blocks.size()) < count) {
        CombinationBlock block;
        block.run_start = started;
        if (!started) {
            if (!another_in_range(cycle, range, combination)) break;
            ++combination;
            std::ostringstream text;
            Console console(text);
            start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep, console);
            block.first_console = text.str();
        }
        started = false;
        block.first = combination;
        block.computed.reserve(static_cast<std::size_t>(size));
        block.start = std::make_unique<Records>(records);
        block.cycle = cycle;
        block.first_begins_family = family.advance(cycle.new_family, records);
        block.family = family;
        first_cycle_done = true;
        block.count = 1;
        for (; block.count < size && another_in_range(cycle, range, combination); ++block.count) {
            ++combination;
            start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep,
                       quiet.console);
            family.advance(cycle.new_family, records);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Computes the combinations of a block on one worker. It ends early at a stop, when a signal asks
// the run to end, or when an earlier combination stopped (`first_stop`).
void compute_block(CombinationBlock& block, const FormingChoice& forming, ScatteringWorkers& workers,
                   StageMemo& memo, const InterruptWatch& interrupts, std::atomic<int>& first_stop) {
    Records& records = *block.start;
    CycleSwitches cycle = block.cycle;
    FamilyCursor family = block.family;
    for (int k = 0; k < block.count; ++k) {
        const int number = block.first + k;
        if (interrupts.pending() != 0 || number > first_stop.load()) return;
        ComputedCombination c;
        c.number = number;
        std::ostringstream text;
        Console console(text);
        bool begins_family = k == 0 && block.first_begins_family;
        try {
            if (k == 0) {
                if (!block.run_start) rebuild_reused_records(cycle, number, records, workers, memo);
                console.lines(block.first_console);
            } else {
                start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep,
                           console);
                begins_family = family.advance(cycle.new_family, records);
            }
            compute_combination(cycle, number, records, workers, console, c.series, memo);
            c.formed = form_combination(family, records, number, forming);
        } catch (...) {
            c.failure = std::current_exception();
        }
        c.new_family = cycle.new_family;
        c.console_text = text.str();
        c.series_lines = console.series_lines();
        const bool stopped = c.failure != nullptr;
        try {
            if (begins_family || stopped) c.records = std::make_unique<Records>(records);
        } catch (...) {
            if (!stopped) c.failure = std::current_exception();
        }
        const bool ends_block = c.failure != nullptr;
        block.computed.push_back(std::move(c));  // reserved: no allocation
        if (!ends_block) continue;
        for (int seen = first_stop.load();
             number < seen && !first_stop.compare_exchange_weak(seen, number);) {}
        return;
    }
}

// Writes the computed combinations of `blocks` in sweep order. Returns the signal that asked the
// run to end before the next one (0: none); a combination's stop is raised in its turn.
int write_blocks(std::vector<CombinationBlock>& blocks, const InterruptWatch& interrupts,
                 CombinationSink& sink, int& written) {
    for (CombinationBlock& block : blocks) {
        for (int k = 0; k < block.count; ++k) {
            if (const int signal = interrupts.pending()) return signal;
            if (k >= static_cast<int>(block.computed.size())) {
                throw std::logic_error("combination " + std::to_string(block.first + k) +
                                       " was not computed");
            }
            ComputedCombination& c = block.computed[static_cast<std::size_t>(k)];
            sink.console.lines(c.console_text, c.series_lines);
            sink.report.series.append(c.series);
            if (c.failure) {
                try {
                    std::rethrow_exception(c.failure);
                } catch (Stop& stop) {
                    name_the_combination(stop, c.number, c.records ? *c.records : *block.start);
                    throw;
                }
            }
            sink.write(c.new_family, c.records ? *c.records : *block.start, &c.formed, c.number);
            written = c.number;
            c = ComputedCombination{};
        }
    }
    return 0;
}

// Several threads over many combinations: blocks of combinations side by side, each block on one
// worker, written in sweep order while the workers compute the next blocks. A round holds
// `round_combinations` combinations in at least `blocks_per_thread` blocks per thread and at most
// `round_blocks` (or the former), which bounds the memory of the records and lines kept (two
// rounds of them); many blocks keep the threads busy to the round's end. The blocks start with one
// combination each and grow while their combinations are cheap, up to `block_seconds` of work:
// small blocks spread costly combinations (and the stages a sweep computes once for many) over
// the workers, large ones spare cheap combinations the work of a block's start.
constexpr int blocks_per_thread = 4;
constexpr int round_combinations = 256;
constexpr int round_blocks = 64;
constexpr double block_seconds = 0.002;

// The block size for the next round, from the time the last one took.
int next_block_size(double round_seconds, int threads, int combinations, int largest) {
    if (combinations == 0 || round_seconds <= 0.0) return largest;
    const double per_combination = round_seconds * threads / combinations;
    return static_cast<int>(std::clamp(block_seconds / per_combination, 1.0, static_cast<double>(largest)));
}

// The combinations after `combination`, the last written.
void run_in_blocks(const CombinationRange& range, int combination, Records& records, CycleSwitches& cycle,
                   int threads, StageMemo& memo, const InterruptWatch& interrupts, CombinationSink& sink,
                   RunLedger& ledger) {
    BlockWorkers workers(threads);
    const int workers_started = workers.pool.size();  // fewer than asked when the system refuses threads
    note_threads_started(workers_started, ledger);
    const int fewest_blocks = blocks_per_thread * workers_started;
    const int most_blocks = std::max(fewest_blocks, round_blocks);
    const int largest = std::max(1, round_combinations / fewest_blocks);
    int size = 1;
    std::atomic<int> first_stop{std::numeric_limits<int>::max()};
    int written = combination;
    bool started = false;
    FamilyCursor family = sink.writer.family_cursor();
    const FormingChoice forming = sink.writer.forming();
    std::vector<CombinationBlock> computed;
    for (;;) {
        std::vector<CombinationBlock> next =
            next_blocks(range, combination, started, records, cycle, family,
                        std::clamp(round_combinations / size, fewest_blocks, most_blocks), size);
        if (next.empty() && computed.empty()) return;
        std::exception_ptr write_failure;
        int signal = 0;
        const auto start = std::chrono::steady_clock::now();
        // Item 0 writes the round computed before; the others compute the next round.
        workers.pool.run(1 + static_cast<int>(next.size()), [&](int i, int worker) {
            if (i > 0) {
                compute_block(next[static_cast<std::size_t>(i - 1)], forming,
                              *workers.scattering[static_cast<std::size_t>(worker)], memo, interrupts,
                              first_stop);
                return;
            }
            try {
                signal = write_blocks(computed, interrupts, sink, written);
            } catch (...) {
                write_failure = std::current_exception();
            }
        });
        if (write_failure) std::rethrow_exception(write_failure);
        if (signal != 0) stop_interrupted(signal, written, sink.options, ledger, sink.writer);
        int combinations = 0;
        for (const CombinationBlock& block : next) combinations += block.count;
        size =
            next_block_size(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                            workers_started, combinations, largest);
        computed = std::move(next);
    }
}

void run_cycles(const RunOptions& options, Records& records, OutputWriter& writer, Console& console,
                std::ostream& diagnostics, Progress& progress, const InterruptWatch& interrupts,
                RunLedger& ledger, RunReport& report) {
    ledger.deck_files = read_checked_input(options.paths, records, diagnostics);
    refuse_unwritable_outputs(options, records.config);
    CycleSwitches cycle;
    reset_sweep(cycle, records.sweep);
    ledger.threads = configured_threads(options.threads);
    // The stage results of the run, remembered by their inputs.
    StageMemo memo(options.cache_mb * std::size_t{1024 * 1024});
    const std::optional<CombinationRange> range =
        choose_range(options, records, writer, cycle, ledger, diagnostics);
    if (!range) return;
    if (ledger.written_run) {
        const std::vector<std::string> placed = put_in_place(options.paths.output_dir, *ledger.written_run);
        diagnostics << "tarven: every combination of the run was written; "
                    << (placed.empty() ? std::string("its files were in place")
                                       : joined(placed) + " put in place")
                    << '\n';
        return;
    }
    int combination = range->done_before;
    if (const int signal = interrupts.pending())
        stop_interrupted(signal, combination, options, ledger, writer);
    ++combination;
    start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep, console);
    if (forms_biomass(options.formats)) refuse_biomass_beyond_precision(records, cycle);
    // A run that starts after the first combination has no records of earlier ones to reuse.
    if (range->done_before > 0) recompute_every_stage(records.config, records.sweep);
    writer.prepare_cube(records, digest_pairs(ledger.deck_files));
    // The threads of the orientation averages, each with its cylinder-series workspace: of every
    // combination one after the other, or of the first alone when the others go side by side.
    auto workers = std::make_unique<ScatteringWorkers>(ledger.threads);
    note_threads_started(workers->size(), ledger);
    // The first combination is computed and formed before the run says its size: its CSV rows
    // measure those of the others. A stop in it comes after the run's first line and in its log,
    // as a stop in any later one does.
    const auto announce = [&](const FormedCombination* formed) {
        announce_start(options, records, *range, combination, ledger, progress, console, report, diagnostics,
                       formed);
    };
    std::optional<FormedCombination> first;
    try {
        compute_combination(cycle, combination, records, *workers, console, report.series, memo);
        FamilyCursor at = writer.family_cursor();
        at.advance(cycle.new_family, records);
        first = form_combination(at, records, combination, writer.forming());
    } catch (Stop& stop) {
        name_the_combination(stop, combination, records);
        announce(nullptr);
        throw;
    } catch (...) {
        announce(nullptr);
        throw;
    }
    // Interrupted while it computed: nothing is written, not even the log.
    if (const int signal = interrupts.pending())
        stop_interrupted(signal, combination - 1, options, ledger, writer);
    announce(&*first);
    // The directory holds only what this run writes (a continued run's files are its own).
    if (!options.resume)
        ledger.removed = remove_stale_outputs(options.paths.output_dir, records.config, options.formats);
    CombinationSink sink{options,
                         writer,
                         console,
                         report,
                         progress,
                         diagnostics,
                         range->other_shards,
                         (range->last != 0 ? range->last : ledger.planned) - range->other_shards,
                         ledger};
    sink.write(cycle.new_family, records, &*first, combination);
    first.reset();
    const long long combinations = (range->last != 0 ? range->last : ledger.planned) - range->done_before;
    if (combinations_side_by_side(ledger.threads, combinations)) {
        workers.reset();
        run_in_blocks(*range, combination, records, cycle, ledger.threads, memo, interrupts, sink, ledger);
    } else {
        run_in_order(*range, combination, records, cycle, *workers, memo, interrupts, sink, ledger);
    }
    progress.clear();
    writer.finish();
}

// Writes the manifest; on a full disk the console log, a copy of what the run printed, gives up
// the tail of its text to make room for it, since a continued run needs the manifest.
bool write_manifest_making_room(const std::filesystem::path& dir, const RunManifest& manifest,
                                std::ostream& diagnostics, std::filesystem::path& failed_file) {
    if (write_manifest(dir, manifest, &failed_file)) return true;
    if (errno != ENOSPC) return false;
    const std::filesystem::path log = dir / console_log_name;
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(log, failed);
    // The manifest's bytes and the file system's blocks around them.
    const std::uintmax_t room = manifest_json(manifest).size() + 65536;
    if (failed || size == 0) return false;
    std::uintmax_t keep = size > room ? size - room : 0;
    {
        std::ifstream in(log, std::ios::binary);
        std::string head(static_cast<std::size_t>(keep), '\0');
        in.read(head.data(), static_cast<std::streamsize>(keep));
        const std::size_t line_end = head.rfind('\n');
        keep = line_end == std::string::npos ? 0 : line_end + 1;
    }
    std::filesystem::resize_file(log, keep, failed);
    if (failed || !write_manifest(dir, manifest, &failed_file)) return false;
    diagnostics << "tarven: warning: the disk is full: " << log.string() << " lost its last " << size - keep
                << " bytes to make room for " << (dir / manifest_file).string() << '\n';
    OutputFileStream(log, WriteMode::append)
        << "[the console text from here on was cut: the disk was full]\n";
    return true;
}

// The reason of a stop in a line, for the manifest.
std::string stop_reason(const Stop& stop) {
    const auto trimmed = [](std::string text) {
        if (text.rfind("tarven: ", 0) == 0) text.erase(0, 8);
        const std::size_t first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first);
    };
    if (!stop.diagnostic.empty()) return trimmed(stop.diagnostic);
    if (!stop.console_line.empty()) return trimmed(stop.console_line);
    if (stop.error_code != 0)
        return "error " + std::to_string(stop.error_code) + ": " +
               trimmed(std::string(error_message(stop.error_code)));
    return "values of the deck refused";
}

// Logs, prints and returns the exit status of a stop; output files keep what they hold.
int report_stop(const Stop& stop, const std::filesystem::path& output_dir, Console& console,
                std::ostream& diagnostics) {
    if (!stop.console_line.empty()) console.line(stop.console_line);
    console.flush();
    if (!stop.diagnostic.empty()) diagnostics << stop.diagnostic << '\n';
    if (stop.error_code != 0) {
        try {
            write_error(stop.error_code, output_dir);
            // The error file holds the message; standard error says where it is.
            diagnostics << "tarven: stopped with error " << stop.error_code << ", logged in "
                        << (output_dir / "error_messages.output").string() << '\n';
        } catch (const Stop& failed_log) {
            diagnostics << failed_log.diagnostic << '\n';
        }
    }
    return stop.status;
}

// Runs `body`; returns 0 when it ends, or the exit status of its stop. Anything else that fails
// (memory exhausted, a file-system failure) is the run's normal stop too.
template <class Body, class BeforeReport = void (*)(const std::string&)>
int guarded(
    const RunPaths& paths, Console& console, std::ostream& diagnostics, const Body& body,
    const BeforeReport& before_report = [](const std::string&) {}) {
    try {
        body();
        console.flush();
        return 0;
    } catch (const Stop& stop) {
        before_report(stop_reason(stop));
        return report_stop(stop, paths.output_dir, console, diagnostics);
    } catch (const std::bad_alloc&) {
        before_report("out of memory");
        console.flush();
        diagnostics << "tarven: the run stopped: out of memory\n";
        return 1;
    } catch (const std::exception& failure) {
        before_report(failure.what());
        console.flush();
        diagnostics << "tarven: the run stopped: " << failure.what() << '\n';
        return 1;
    }
}

// After a run that ended early: where its files are, and how far they go.
void say_whose_outputs(const OutputWriter& writer, const RunLedger& ledger, const std::filesystem::path& dir,
                       std::ostream& diagnostics) {
    if (writer.finish_failed()) {
        diagnostics << how_to_finish(dir, writer.file_states()) << '\n';
        return;
    }
    if (writer.wrote_files()) {
        const bool resumable = !writer.failed_write().empty();
        diagnostics << "tarven: the output files of this run are kept in " << dir.string()
                    << " as *.partial, whole up to combination " << writer.combinations_written() << " of "
                    << ledger.planned << (resumable ? "; tarven --resume continues the run" : "")
                    << "; manifest.json says how the run ended\n";
        return;
    }
    std::error_code ignored;
    for (const OutputFile& file : output_files) {
        if (std::filesystem::exists(dir / file.name, ignored)) {
            diagnostics << "tarven: this run wrote no output file; those in " << dir.string()
                        << " are left from an earlier run\n";
            return;
        }
    }
}

// The manifest of a run that wrote output files.
RunManifest run_manifest(const RunOptions& options, const OutputWriter& writer, const RunLedger& ledger,
                         int status, bool running) {
    RunManifest m;
    m.version = program_version;
    if (running) {
        m.status = "running";
    } else if (status == 0) {
        m.status = "complete";
    } else if (!writer.failed_write().empty()) {
        m.status = "failed writing " + writer.failed_write();
    } else if (ledger.interrupted_by != 0) {
        m.status = std::string("interrupted by ") + signal_name(ledger.interrupted_by);
    } else {
        m.status = "stopped: " + ledger.stop_reason;
    }
    std::error_code ignored;
    const std::filesystem::path deck = std::filesystem::absolute(options.paths.deck_dir, ignored);
    m.deck_directory = deck.lexically_normal().string();
    m.deck_files = ledger.deck_files;
    m.csv = options.formats.csv;
    m.fixed = options.formats.fixed;
    m.netcdf = options.formats.netcdf;
    m.threads = ledger.threads;
    m.combinations_planned = ledger.planned;
    m.combinations_completed = writer.combinations_written();
    m.families_completed = writer.families_written();
    m.outputs = writer.file_states();
    m.removed = ledger.removed;
    if (ledger.shard.shard.chosen()) {
        m.shard = shard_text(ledger.shard.shard);
        m.families_planned = ledger.shard.families;
        m.first_combination = ledger.shard.first_combination;
        m.last_combination = ledger.shard.last_combination;
        m.first_family = ledger.shard.first_family;
        m.last_family = ledger.shard.last_family;
    }
    return m;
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

int prepare_first_cycle(const RunOptions& options, Console& console, std::ostream& diagnostics) {
    auto records = std::make_unique<Records>();
    return guarded(options.paths, console, diagnostics, [&] {
        read_checked_input(options.paths, *records, diagnostics);
        CycleSwitches cycle;
        reset_sweep(cycle, records->sweep);
        start_loop(cycle, records->config, records->registry, records->dielectric, records->sweep, console);
        if (records->sweep.l_flags(flag::permittivity_stage)) {
            dielectric(records->registry, records->config, records->sweep.l_flags,
                       records->dielectric.c_dielectric);
        }
    });
}

int run(const RunOptions& options, std::ostream& out, std::ostream& standard_error) {
    WarningCount warning_count(standard_error);
    std::ostream diagnostics(&warning_count);
    diagnostics.copyfmt(standard_error);  // flushed and tied as standard error is
    const RunPaths& paths = options.paths;
    // Every output, the error log included, goes to the output directory.
    if (const std::string problem = output_directory_problem(paths.output_dir); !problem.empty()) {
        diagnostics << problem << '\n';
        return 1;
    }
    auto records = std::make_unique<Records>();
    OutputWriter writer(paths.output_dir, options.formats, options.cube);
    Progress progress(diagnostics, options.live_progress ? ProgressMode::live
                                   : options.progress    ? ProgressMode::lines
                                                         : ProgressMode::none);
    const InterruptWatch interrupts;
    // The whole console text goes to console.log, and with --verbose to standard output too. The
    // log is closed before the watch ends, while a write beyond the file size limit still fails.
    RunReport report(out, options.verbose);
    Console console(report.text_before_start, options.verbose ? &out : nullptr);
    RunLedger ledger;
    std::unique_ptr<OutputDirectoryLock> lock;
    int status = guarded(
        paths, console, diagnostics,
        [&] {
            lock = std::make_unique<OutputDirectoryLock>(paths.output_dir);
            run_cycles(options, *records, writer, console, diagnostics, progress, interrupts, ledger, report);
        },
        [&](const std::string& reason) {
            progress.clear();
            console.copy_to(&out);  // a stop's console line reaches standard output too
            ledger.stop_reason = reason;
            writer.keep_partial();
        });
    cut_back_failed_console_log(report, paths.output_dir);
    if (ledger.written_run) {  // --resume put the files of a written run in place
        if (status != 0) return status;
        for (const std::string& w : ledger.written_run->warnings)
            diagnostics << "tarven: warning: " << w << '\n';
        diagnostics.flush();
        report.account.finished(paths.output_dir, warning_count.warnings());
        return options.strict && warning_count.warnings() > 0 ? 3 : 0;
    }
    if (status == 0 && !writer.wrote_files() && ledger.shard.empty()) return 0;  // a shard with no family
    // The warnings of the whole run: in the manifest however it ended, on standard error after a
    // normal end.
    std::vector<std::string> end_warnings = unconverged_series_warnings(report.series);
    if (const std::string strong = strong_backscatter_warning(report.strong_backscatter); !strong.empty()) {
        end_warnings.push_back(strong);
    }
    if (ledger.threads_started != 0 && ledger.threads_started < ledger.threads) {
        end_warnings.push_back("tarven: warning: the system started " +
                               std::to_string(ledger.threads_started) + " of the " +
                               std::to_string(ledger.threads) +
                               " threads asked for, and the run used those (the results are the same on any "
                               "number of threads)");
    }
    if (lock && writer.wrote_files()) {
        RunManifest manifest = run_manifest(options, writer, ledger, status);
        for (const std::string& w : end_warnings) {
            const std::string prefix = "tarven: warning: ";
            manifest.warnings.push_back(w.rfind(prefix, 0) == 0 ? w.substr(prefix.size()) : w);
        }
        std::filesystem::path failed_file = paths.output_dir / manifest_file;
        if (!write_manifest_making_room(paths.output_dir, manifest, diagnostics, failed_file)) {
            // Without its manifest a run can be neither continued nor merged: not a normal end.
            diagnostics << "tarven: cannot write " << failed_file.string() << ": "
                        << write_failure_text(errno) << '\n';
            if (status == 0) status = 1;
        }
    }
    // An interruption says all in its own line.
    if (status != 0 && lock && ledger.interrupted_by == 0)
        say_whose_outputs(writer, ledger, paths.output_dir, diagnostics);
    if (status != 0) return status;
    for (const std::string& warning : end_warnings) diagnostics << warning << '\n';
    diagnostics.flush();
    report.account.finished(paths.output_dir, warning_count.warnings());
    return options.strict && warning_count.warnings() > 0 ? 3 : 0;
}

}  // namespace tarven
