#pragma once
// Where the combinations of a run go once computed, in sweep order.
#include <chrono>
#include <ostream>

#include "common/console.hpp"
#include "output/write_data.hpp"
#include "records/records.hpp"
#include "run/combination.hpp"
#include "run/progress.hpp"
#include "run/run.hpp"
#include "run/run_ledger.hpp"
#include "run/run_reports.hpp"

namespace tarven {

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
    void write(bool new_family, const Records& records, const FormedCombination* formed, int combination);
};

}  // namespace tarven
