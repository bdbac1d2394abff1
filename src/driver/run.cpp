#include "driver/run.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "common/stop.hpp"
#include "common/version.hpp"
#include "dielectric/dielectric.hpp"
#include "driver/error_log.hpp"
#include "driver/interrupts.hpp"
#include "driver/manifest.hpp"
#include "driver/output_lock.hpp"
#include "driver/progress.hpp"
#include "driver/run_account.hpp"
#include "driver/size_guards.hpp"
#include "driver/sweep_plan.hpp"
#include "output/banner.hpp"
#include "ground/ground_layer.hpp"
#include "input/deck_lint.hpp"
#include "input/readers.hpp"
#include "input/swept_values.hpp"
#include "input/value_ranges.hpp"
#include "layers/crown_layer.hpp"
#include "layers/trunk_layer.hpp"
#include "output/result_records.hpp"
#include "output/strong_backscatter.hpp"
#include "output/tidy_results.hpp"
#include "output/write_data.hpp"
#include "solution/solve_canopy.hpp"

namespace tarven {

void initialize(CycleSwitches& cycle, SweepState& sweep) {
    sweep.l_flags(flag::first_cycle_done) = false;
    cycle.more_combinations = true;
    for (int j = 1; j <= variable_count; ++j) {
        sweep.i_count(j, 2) = 1;
        sweep.l_flags(flag::varies(j)) = false;
        sweep.l_flags(flag::advanced(j)) = false;
    }
}

namespace {

// Refuses the values of a deck that no physics allows, all of them at once, before any output
// file is opened; for a deck that runs, warns of values outside a model's fitted range. A code
// or value that a stage would stop on stops the run here, as that stage would, with its error
// code or console line.
void check_deck_values(const Records& records, std::ostream& diagnostics) {
    const DeckValueProblems problems = deck_value_problems(records.config, records.registry);
    print_value_problems(problems, problems.errors.empty() && problems.stops.empty(), diagnostics);
    if (!problems.errors.empty()) throw Stop{};  // its lines are printed
    if (!problems.stops.empty()) throw problems.stops.front().stop;
}

// Reads the deck and refuses what a run cannot compute; a deck with fields that may not say
// what was meant gets one line, and --check lists them. Returns the names of the files read.
std::vector<std::string> read_checked_input(const RunPaths& paths, Records& records, std::ostream& diagnostics) {
    DeckDirectory deck(paths.deck_dir);
    read_input(deck, records);
    if (const std::size_t findings = deck_findings(deck, records).size(); findings > 0) {
        diagnostics << "tarven: warning: " << findings_summary(findings) << '\n';
    }
    check_deck_values(records, diagnostics);
    std::vector<std::string> files;
    for (const FileRead& f : deck.reading().files) {
        if (std::find(files.begin(), files.end(), f.name) == files.end()) files.push_back(f.name);
    }
    return files;
}

// The stages of one combination, in their fixed order, and its records.
void run_combination(const CycleSwitches& cycle, int combination_count, Records& records, OutputWriter& writer,
                     ScatteringWorkers& workers, Console& console, UnconvergedSeries& series, StageMemo& memo) {
    const auto& l_flags = records.sweep.l_flags;
    auto& first_cycle_done = records.sweep.l_flags(flag::first_cycle_done);
    if (!first_cycle_done) logo(console);
    if (l_flags(flag::permittivity_stage)) {
        dielectric(records.registry, records.config, l_flags, records.dielectric.c_dielectric);
    }
    if (l_flags(flag::ground_stage)) {
        ground_layer(records.registry, records.config, records.dielectric.c_dielectric, records.sweep,
                     records.ground, console, series);
    }
    console.line(" ");
    console.line("I = " + std::to_string(combination_count));
    if (l_flags(flag::trunk_stage)) {
        trunk_layer(records.config, records.registry, records.dielectric.c_dielectric, records.sweep,
                    records.trunk, workers, console, series, memo);
    }
    if (l_flags(flag::crown_stage)) {
        console.line("calling crown_layer");
        crown_layer(cycle.crown_present, records.config, records.registry, records.dielectric.c_dielectric,
                    records.sweep, records.crown, workers, console, series, memo);
    }
    console.line("calling solve_canopy");
    solve_canopy(cycle.crown_present, records.config, records.registry, records.sweep, records.ground,
                 records.crown, records.trunk, records.solution);
    format_output(records.sweep, records.solution, records.output);
    writer.write_data(cycle.new_family, records, combination_count);
    first_cycle_done = true;
}

// A stop inside a combination whose only report is a console line (a series that does not
// converge) says on standard error too which combination stopped, by its varying inputs.
void name_the_combination(Stop& stop, int combination, const Records& records) {
    if (!stop.diagnostic.empty() || stop.console_line.empty()) return;
    std::string inputs;
    for (const int j : varying_variables(records.sweep)) {
        const int index = records.sweep.i_count(j, 2);
        const std::string value =
            table_permittivity(j, records.config.l_configure) != nullptr
                ? "row " + std::to_string(index)
                : swept_value_text(j, index, current_value(records.registry, j), records.config.l_configure,
                                   records.registry);
        inputs += (inputs.empty() ? " (" : ", ") + std::string(swept_variable(j).name) + " " + value;
    }
    if (!inputs.empty()) inputs += ")";
    const std::size_t text = stop.console_line.find_first_not_of(' ');
    stop.diagnostic = "tarven: combination " + std::to_string(combination) + inputs + " stopped: " +
                      stop.console_line.substr(text == std::string::npos ? 0 : text);
}

// Stops the run, before its first combination, when it could not create or replace its output
// files or log a deck error: every reason, one line each.
void refuse_unwritable_outputs(const RunOptions& options, const Configuration& config) {
    const std::filesystem::path& dir = options.paths.output_dir;
    std::vector<std::string> problems = output_file_problems(dir, OutputWriter::file_names(config, options.csv));
    if (std::string problem = unwritable_directory_problem(dir); !problem.empty()) problems.push_back(problem);
    if (problems.empty()) return;
    std::string lines;
    for (const std::string& p : problems) lines += (lines.empty() ? "" : "\n") + p;
    throw Stop{0, {}, lines};
}

// What the manifest of a run records beyond its files.
struct RunLedger {
    std::vector<std::string> deck_files;  // the files the readers read
    long long planned = 0;                // combinations
    int threads = 0;
    int interrupted_by = 0;  // the signal that ended the run, or 0
    std::string stop_reason;
    ShardRange shard;  // --shard: what this run computes of the sweep
};

// --shard: the shard's range of the sweep, planned on a copy of the records set up for the
// first combination.
ShardRange plan_shard(const RunOptions& options, const Records& records, const CycleSwitches& cycle,
                      std::ostream& diagnostics) {
    auto probe = std::make_unique<Records>(records);
    CycleSwitches probe_cycle = cycle;
    std::ostringstream discarded;
    Console quiet(discarded);
    start_loop(probe_cycle, probe->config, probe->registry, probe->dielectric, probe->sweep, quiet);
    const SweepPlan plan = sweep_plan(*probe);
    refuse_oversized_run(plan, options, diagnostics);  // before the sweep is advanced to the shard
    return shard_range(options.shard, plan.combinations, plan.families);
}

// Advances the sweep past the combinations before the shard's first, without computing.
void skip_to_shard(Records& records, OutputWriter& writer, CycleSwitches& cycle, const ShardRange& shard) {
    std::ostringstream discarded;
    Console quiet(discarded);
    for (long long k = 1; k < shard.first_combination; ++k) {
        start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep, quiet);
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
    if (m->version != program_version) refuse("the run was made by version " + m->version + ", this is " + program_version);
    if (m->csv != options.csv) refuse(std::string("the run was made ") + (m->csv ? "with" : "without") + " the CSV files");
    if (const std::string shard = options.shard.chosen() ? shard_text(options.shard) : ""; m->shard != shard) {
        refuse("the run was " + (m->shard.empty() ? "the whole sweep" : "shard " + m->shard) + ", this is " +
               (shard.empty() ? "the whole sweep" : "shard " + shard));
    }
    const std::vector<DeckFileDigest> now = deck_digests(options.paths.deck_dir, ledger.deck_files);
    if (now.size() != m->deck_files.size()) refuse("the deck reads other files than the run did");
    for (std::size_t n = 0; n < now.size(); ++n) {
        if (now[n].name != m->deck_files[n].name || now[n].sha256 != m->deck_files[n].sha256) {
            refuse(now[n].name + " has changed since the run");
        }
    }
    const int done = m->combinations_completed;
    if (done < 1) refuse("the run completed no combination");
    std::ostringstream discarded;
    Console quiet(discarded);
    auto& first_cycle_done = records.sweep.l_flags(flag::first_cycle_done);
    for (int k = 1; k <= done; ++k) {
        start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep, quiet);
        if (k == 1) ledger.planned = sweep_plan(records).combinations;
        first_cycle_done = true;
    }
    if (ledger.planned != m->combinations_planned || !cycle.more_combinations) {
        refuse("the run planned " + std::to_string(m->combinations_planned) + " combinations, this deck " +
               std::to_string(ledger.planned));
    }
    if (const std::string failed = writer.resume({done, m->families_completed, m->outputs}, records); !failed.empty()) {
        refuse(failed);
    }
    return done;
}

// The log of the whole console text of a run; a continued run appends to it.
std::ofstream open_console_log(const std::filesystem::path& output_dir, bool append) {
    const std::filesystem::path path = output_dir / console_log_name;
    std::ofstream log(path, append ? std::ios::app : std::ios::trunc);
    if (!log) stop_with_diagnostic("cannot write " + path.string() + ": " + std::strerror(errno));
    return log;
}

// What a run reports beside its output files: its console text until the run starts (kept in
// memory, so that a run refused before leaves no log), then its log; the account on standard
// output; the series that ran out of terms.
struct RunReport {
    RunReport(std::ostream& out, bool verbose) : account(out, !verbose) {}
    std::ostringstream text_before_start;
    std::ofstream console_log;
    std::streamoff console_log_whole = 0;  // its bytes after the last whole combination
    bool console_log_failed = false;
    RunAccount account;
    UnconvergedSeries series;
    StrongBackscatterTally strong_backscatter;  // combinations beyond first-order transfer
};

// Once the run's size is known and refused by no guard, before its first combination.
void start_reports(const RunOptions& options, const SweepPlan& plan, Console& console, RunReport& report) {
    report.console_log = open_console_log(options.paths.output_dir, options.resume);
    report.console_log << report.text_before_start.str();
    console.write_to(report.console_log);
    report.account.started(plan.combinations, plan.families,
                           (plan.output_beyond ? "more than " : "about ") + byte_text(plan.output_bytes));
}

// After each combination the log holds its text, for a look at a long run. A log that cannot be
// written is closed and warned of, and the run goes on: the output files come first.
void flush_console_log(Console& console, RunReport& report, const std::filesystem::path& output_dir,
                       int combination, std::ostream& diagnostics) {
    console.flush();
    std::ofstream& log = report.console_log;
    if (!log.is_open()) return;
    if (log) {
        report.console_log_whole = log.tellp();
        return;
    }
    const int error = errno;
    log.close();
    report.console_log_failed = true;
    diagnostics << "tarven: warning: failed writing " << (output_dir / console_log_name).string() << ": "
                << std::strerror(error) << "; it lacks the console text from combination " << combination << " on\n";
}

// A log that failed is cut back to its whole combinations at the end of the run, which leaves
// the space its last text took on a full disk to the manifest.
void cut_back_failed_console_log(const RunReport& report, const std::filesystem::path& output_dir) {
    if (!report.console_log_failed) return;
    std::error_code ignored;
    std::filesystem::resize_file(output_dir / console_log_name, static_cast<std::uintmax_t>(report.console_log_whole),
                                 ignored);
}

// The combinations a run computes: the whole sweep, the rest of an interrupted run, or a shard's
// range of families.
struct CombinationRange {
    int done_before = 0;    // combinations before its first: already in the files, or other shards'
    long long last = 0;     // its last combination (0: the sweep's last)
    int other_shards = 0;   // combinations of the shards before this one
};

// Chooses the range and advances the sweep to it; nothing when the run's shard has no family.
std::optional<CombinationRange> choose_range(const RunOptions& options, Records& records, OutputWriter& writer,
                                             CycleSwitches& cycle, RunLedger& ledger, std::ostream& diagnostics) {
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

// At the first combination the run computes: the size guards, then the run's size (a shard's
// own) on standard error and the reports.
void announce_start(const RunOptions& options, const Records& records, const CombinationRange& range,
                    int combination, RunLedger& ledger, Progress& progress, Console& console, RunReport& report,
                    std::ostream& diagnostics) {
    const SweepPlan plan = sweep_plan(records);
    refuse_oversized_run(plan, options, diagnostics);  // before any output file is opened
    if (combination == 1 && range.last == 0) ledger.planned = plan.combinations;
    SweepPlan shown = plan;
    if (range.last != 0) {
        shown.combinations = ledger.shard.last_combination - range.other_shards;
        shown.families = ledger.shard.last_family - ledger.shard.first_family + 1;
        shown.output_bytes = estimate_output_bytes(records, shown.combinations, shown.families);
    }
    progress.start(shown.combinations, shown.families, shown.output_bytes);
    if (range.last != 0) {
        diagnostics << "tarven: shard " << shard_text(options.shard) << ": combinations "
                    << ledger.shard.first_combination << " to " << range.last << " and families "
                    << ledger.shard.first_family << " to " << ledger.shard.last_family << " of "
                    << ledger.shard.combinations << " combinations in " << ledger.shard.families << " families\n";
    }
    start_reports(options, shown, console, report);
}

// A signal asked the run to end: after the combination in hand, with every file whole up to it.
[[noreturn]] void stop_interrupted(int signal, int combination, const RunOptions& options, RunLedger& ledger) {
    ledger.interrupted_by = signal;
    const std::string by = std::string("tarven: interrupted by ") + signal_name(signal);
    throw Stop{0, {},
               combination == 0 ? by + " before the first combination; nothing was written"
                                : by + " after combination " + std::to_string(combination) + " of " +
                                      std::to_string(ledger.planned) + "; the output files are kept in " +
                                      options.paths.output_dir.string() +
                                      " as *.partial, whole up to it; tarven --resume continues the run",
               128 + signal};
}

void run_cycles(const RunOptions& options, Records& records, OutputWriter& writer, Console& console,
                std::ostream& diagnostics, Progress& progress, const InterruptWatch& interrupts, RunLedger& ledger,
                RunReport& report) {
    ledger.deck_files = read_checked_input(options.paths, records, diagnostics);
    refuse_unwritable_outputs(options, records.config);
    CycleSwitches cycle;
    initialize(cycle, records.sweep);
    // The threads of the orientation averages, each with its cylinder-series workspace.
    ledger.threads = configured_threads(options.threads);
    ScatteringWorkers workers(ledger.threads);
    // The stage results of the run, remembered by their inputs.
    StageMemo memo(options.cache_mb * std::size_t{1024 * 1024});
    const std::optional<CombinationRange> range = choose_range(options, records, writer, cycle, ledger, diagnostics);
    if (!range) return;
    int combination = range->done_before;
    while (cycle.more_combinations && (range->last == 0 || combination < range->last)) {
        if (const int signal = interrupts.pending()) stop_interrupted(signal, combination, options, ledger);
        ++combination;
        start_loop(cycle, records.config, records.registry, records.dielectric, records.sweep, console);
        if (combination == range->done_before + 1) {
            announce_start(options, records, *range, combination, ledger, progress, console, report, diagnostics);
            // A run that starts after the first combination has no records of earlier ones to reuse.
            if (range->done_before > 0) recompute_every_stage(records.config, records.sweep);
        }
        try {
            run_combination(cycle, combination, records, writer, workers, console, report.series, memo);
        } catch (Stop& stop) {
            name_the_combination(stop, combination, records);
            throw;
        }
        tally_strong_backscatter(records.output, combination, report.strong_backscatter);
        flush_console_log(console, report, options.paths.output_dir, combination, diagnostics);
        progress.done(combination - range->other_shards);
    }
    progress.clear();
    writer.finish();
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
    if (stop.error_code != 0) return "error " + std::to_string(stop.error_code) + ": " + trimmed(std::string(error_message(stop.error_code)));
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
int guarded(const RunPaths& paths, Console& console, std::ostream& diagnostics, const Body& body,
            const BeforeReport& before_report = [](const std::string&) {}) {
    try {
        body();
        console.flush();
        return 0;
    } catch (const Stop& stop) {
        before_report(stop_reason(stop));
        return report_stop(stop, paths.output_dir, console, diagnostics);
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
                         int status) {
    RunManifest m;
    m.version = program_version;
    if (status == 0) {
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
    m.deck_files = deck_digests(options.paths.deck_dir, ledger.deck_files);
    m.csv = options.csv;
    m.threads = ledger.threads;
    m.combinations_planned = ledger.planned;
    m.combinations_completed = writer.combinations_written();
    m.families_completed = writer.families_written();
    m.outputs = writer.file_states();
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

std::string output_directory_problem(const std::filesystem::path& dir) {
    std::error_code ignored;
    if (std::filesystem::is_directory(dir, ignored)) return {};
    return "tarven: the output directory " + dir.string() +
           (std::filesystem::exists(dir, ignored) ? " is not a directory" : " does not exist; create it before the run");
}

int prepare_first_cycle(const RunOptions& options, Console& console, std::ostream& diagnostics) {
    auto records = std::make_unique<Records>();
    return guarded(options.paths, console, diagnostics, [&] {
        read_checked_input(options.paths, *records, diagnostics);
        CycleSwitches cycle;
        initialize(cycle, records->sweep);
        start_loop(cycle, records->config, records->registry, records->dielectric, records->sweep, console);
        if (records->sweep.l_flags(flag::permittivity_stage)) {
            dielectric(records->registry, records->config, records->sweep.l_flags, records->dielectric.c_dielectric);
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
    OutputWriter writer(paths.output_dir, options.csv);
    Progress progress(diagnostics, options.live_progress ? ProgressMode::live
                                   : options.progress   ? ProgressMode::lines
                                                        : ProgressMode::none);
    const InterruptWatch interrupts;
    // The whole console text goes to console.log, and with --verbose to standard output too. The
    // log is closed before the watch ends, while a write beyond the file size limit still fails.
    RunReport report(out, options.verbose);
    Console console(report.text_before_start, options.verbose ? &out : nullptr);
    RunLedger ledger;
    std::unique_ptr<OutputDirectoryLock> lock;
    const int status = guarded(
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
    if (status == 0 && !writer.wrote_files() && ledger.shard.empty()) return 0;  // a shard with no family
    // The warnings of the whole run: in the manifest however it ended, on standard error after a
    // normal end.
    std::vector<std::string> end_warnings = unconverged_series_warnings(report.series);
    if (const std::string strong = strong_backscatter_warning(report.strong_backscatter); !strong.empty()) {
        end_warnings.push_back(strong);
    }
    if (lock && writer.wrote_files()) {
        RunManifest manifest = run_manifest(options, writer, ledger, status);
        for (const std::string& w : end_warnings) {
            const std::string prefix = "tarven: warning: ";
            manifest.warnings.push_back(w.rfind(prefix, 0) == 0 ? w.substr(prefix.size()) : w);
        }
        if (!write_manifest(paths.output_dir, manifest)) {
            diagnostics << "tarven: cannot write " << (paths.output_dir / manifest_file).string() << ": "
                        << std::strerror(errno) << '\n';
        }
    }
    // An interruption says all in its own line.
    if (status != 0 && lock && ledger.interrupted_by == 0) say_whose_outputs(writer, ledger, paths.output_dir, diagnostics);
    if (status != 0) return status;
    for (const std::string& warning : end_warnings) diagnostics << warning << '\n';
    diagnostics.flush();
    report.account.finished(paths.output_dir, warning_count.warnings());
    return options.strict && warning_count.warnings() > 0 ? 3 : 0;
}

}  // namespace tarven
