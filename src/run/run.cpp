#include "run/run.hpp"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "common/joined.hpp"
#include "common/output_file.hpp"
#include "common/stop.hpp"
#include "dielectric/dielectric.hpp"
#include "input/swept_values.hpp"
#include "output/strong_backscatter.hpp"
#include "output/write_data.hpp"
#include "run/biomass_bound.hpp"
#include "run/block_scheduler.hpp"
#include "run/combination.hpp"
#include "run/combination_range.hpp"
#include "run/combination_sink.hpp"
#include "run/deck_reading.hpp"
#include "run/progress.hpp"
#include "run/run_account.hpp"
#include "run/run_ledger.hpp"
#include "run/run_manifest.hpp"
#include "run/run_reports.hpp"
#include "run/run_stops.hpp"
#include "safety/interrupts.hpp"
#include "safety/manifest.hpp"
#include "safety/output_directory.hpp"
#include "safety/output_lock.hpp"
#include "safety/put_in_place.hpp"
#include "safety/stale_outputs.hpp"

namespace tarven {

namespace {

// The deck files read and their SHA-256, as the cube's attributes name them.
std::vector<std::pair<std::string, std::string>> digest_pairs(const std::vector<DeckFileDigest>& digests) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const DeckFileDigest& d : digests) pairs.emplace_back(d.name, d.sha256);
    return pairs;
}

// Reads the deck, chooses the combinations of the run and computes and writes them.
void run_combinations(const RunOptions& options, Records& records, OutputWriter& writer, Console& console,
                      std::ostream& diagnostics, Progress& progress, const InterruptWatch& interrupts,
                      RunLedger& ledger, RunReport& report) {
    try {
        ledger.deck_files = read_checked_input(options.paths, records, diagnostics);
    } catch (...) {
        ledger.deck_refused = true;
        throw;
    }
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
    next_combination(cycle, records, console);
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

}  // namespace

int prepare_first_cycle(const RunOptions& options, Console& console, std::ostream& diagnostics) {
    auto records = std::make_unique<Records>();
    return guarded(options.paths, console, diagnostics, [&] {
        read_checked_input(options.paths, *records, diagnostics);
        start_sweep(*records, console);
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
            run_combinations(options, *records, writer, console, diagnostics, progress, interrupts, ledger,
                             report);
        },
        [&](const std::string& reason) {
            progress.clear();
            console.copy_to(&out);  // a stop's console line reaches standard output too
            ledger.stop_reason = reason;
            writer.keep_partial();
        });
    cut_back_failed_console_log(report, paths.output_dir);
    if (options.deck_refused != nullptr) *options.deck_refused = status != 0 && ledger.deck_refused;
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
