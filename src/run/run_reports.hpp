#pragma once
// What a run reports beside its output files: its size at the start, console.log, the account
// on standard output, and where its files are when it ends early.
#include <filesystem>
#include <ostream>
#include <sstream>

#include "common/console.hpp"
#include "common/output_file.hpp"
#include "common/unconverged_series.hpp"
#include "output/strong_backscatter.hpp"
#include "output/write_data.hpp"
#include "records/records.hpp"
#include "run/combination.hpp"
#include "run/combination_range.hpp"
#include "run/progress.hpp"
#include "run/run.hpp"
#include "run/run_account.hpp"
#include "run/run_ledger.hpp"

namespace tarven {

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

// Once the first combination the run computes is formed (`formed`; null when it stopped): the
// size guards, then the run's size (a shard's own) on standard error and the reports.
void announce_start(const RunOptions& options, const Records& records, const CombinationRange& range,
                    int combination, RunLedger& ledger, Progress& progress, Console& console,
                    RunReport& report, std::ostream& diagnostics, const FormedCombination* formed);

// After each combination the log holds its text, for a look at a long run. A log that cannot be
// written is closed and warned of, and the run goes on: the output files come first.
void flush_console_log(Console& console, RunReport& report, const std::filesystem::path& output_dir,
                       int combination, std::ostream& diagnostics);

// A log that failed is cut back to its whole combinations at the end of the run, which leaves
// the space its last text took on a full disk to the manifest.
void cut_back_failed_console_log(const RunReport& report, const std::filesystem::path& output_dir);

// After a run that ended early: where its files are, and how far they go.
void say_whose_outputs(const OutputWriter& writer, const RunLedger& ledger, const std::filesystem::path& dir,
                       std::ostream& diagnostics);

}  // namespace tarven
