/*
 * Handles what a run says about itself, from the announcement of its size to the closing word on
 * its files. announce_start checks the size, shows it and opens the log; flush_console_log then
 * records after a combination how many bytes of the log are whole. If the log fails, that count is
 * what cut_back_failed_console_log later cuts the file to. The state between these calls lives in
 * RunReport, so they need the same report and this order.
 */
#include "run/run_reports.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>

#include "common/joined.hpp"
#include "common/output_file.hpp"
#include "common/stop.hpp"
#include "input/swept_values.hpp"
#include "output/tidy_results.hpp"
#include "output/write_data.hpp"
#include "plan/sweep_plan.hpp"
#include "run/progress.hpp"
#include "run/run_account.hpp"
#include "safety/put_in_place.hpp"
#include "safety/size_guards.hpp"

namespace tarven {

namespace {

// The log of the whole console text of a run; a continued run appends to it.
void open_console_log(const std::filesystem::path& output_dir, bool append, OutputFileStream& log) {
    const std::filesystem::path path = output_dir / console_log_name;
    if (!log.open(path, append ? WriteMode::append : WriteMode::truncate))
        stop_with_diagnostic("cannot write " + path.string() + ": " + write_failure_text(log.error()));
}

// Once the run's size is known and refused by no guard, before its first combination.
void start_reports(const RunOptions& options, const SweepPlan& plan, Console& console, RunReport& report) {
    // The text held in memory goes into the log before the console is given the log, so that the
    // log keeps the order in which the run printed.
    open_console_log(options.paths.output_dir, options.resume, report.console_log);
    report.console_log << report.text_before_start.str();
    console.write_to(report.console_log);
    report.account.started(plan.combinations, plan.families, output_size_text(plan));
}

}  // namespace

void announce_start(const RunOptions& options, const Records& records, const CombinationRange& range,
                    int combination, RunLedger& ledger, Progress& progress, Console& console,
                    RunReport& report, std::ostream& diagnostics, const FormedCombination* formed) {
    const SweepPlan plan = sweep_plan(records, options.formats, formed);
    refuse_oversized_run(plan, options.paths.output_dir, options.force,
                         diagnostics);  // before any output file is opened
    // A run that begins at a later combination, or one with a range of its own, keeps the planned
    // count already in the ledger.
    if (combination == 1 && range.last == 0) ledger.planned = plan.combinations;
    SweepPlan shown = plan;
    // From here on `shown` describes the shard alone, while `plan` keeps the figures of the sweep.
    if (range.last != 0) {
        // With last_combination 60 and other_shards 40, 20 combinations are shown; families 3 to 5
        // count as 3, both ends included.
        shown.combinations = ledger.shard.last_combination - range.other_shards;
        shown.families = ledger.shard.last_family - ledger.shard.first_family + 1;
        if (options.formats.fixed)
            shown.output_bytes = estimate_output_bytes(records, shown.combinations, shown.families);
        if (options.formats.csv) {
            // Rows of the combination just formed give a measured size for the estimate; without a
            // formed combination, or with no rows, the estimate gets no measurement.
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

void flush_console_log(Console& console, RunReport& report, const std::filesystem::path& output_dir,
                       int combination, std::ostream& diagnostics) {
    console.flush();
    OutputFileStream& log = report.console_log;
    // A log that failed was closed below, so later calls return here and the warning appears once.
    if (!log.is_open()) return;
    if (log) {
        // Reached after the flush succeeded, so the position covers the text of the combination
        // just ended.
        report.console_log_whole = log.tellp();
        return;
    }
    // Taken before close(), which may change errno.
    const int error = errno;
    log.close();
    report.console_log_failed = true;
    diagnostics << "tarven: warning: failed writing " << (output_dir / console_log_name).string() << ": "
                << std::strerror(error) << "; it lacks the console text from combination " << combination
                << " on\n";
}

void cut_back_failed_console_log(const RunReport& report, const std::filesystem::path& output_dir) {
    if (!report.console_log_failed) return;
    std::error_code ignored;
    // If the log was whole at 12000 bytes and failed later, it is cut to 12000. An error is
    // ignored, as the log is only a copy of the console text.
    std::filesystem::resize_file(output_dir / console_log_name,
                                 static_cast<std::uintmax_t>(report.console_log_whole), ignored);
}

void say_whose_outputs(const OutputWriter& writer, const RunLedger& ledger, const std::filesystem::path& dir,
                       std::ostream& diagnostics) {
    // A failure while finishing comes first, because its advice depends on the state of each file
    // and the general message about *.partial would not fit.
    if (writer.finish_failed()) {
        diagnostics << how_to_finish(dir, writer.file_states()) << '\n';
        return;
    }
    if (writer.wrote_files()) {
        // The hint to resume is given here after a failed write; an interrupted run already has it
        // from stop_interrupted.
        const bool resumable = !writer.failed_write().empty();
        diagnostics << "tarven: the output files of this run are kept in " << dir.string()
                    << " as *.partial, whole up to combination " << writer.combinations_written() << " of "
                    << ledger.planned << (resumable ? "; tarven --resume continues the run" : "")
                    << "; manifest.json says how the run ended\n";
        return;
    }
    // Nothing was written by this run, so one known output name found in the directory is enough
    // to say that the files are older; with none there, nothing is printed.
    std::error_code ignored;
    for (const OutputFile& file : output_files) {
        if (std::filesystem::exists(dir / file.name, ignored)) {
            diagnostics << "tarven: this run wrote no output file; those in " << dir.string()
                        << " are left from an earlier run\n";
            return;
        }
    }
}

}  // namespace tarven
