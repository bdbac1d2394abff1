/*
 * Passes each computed combination to the output files first and only then to the tally, the
 * console log, the manifest and the progress display, so a failed write is never reported as done.
 */
#include "run/combination_sink.hpp"

#include <chrono>

#include "common/stop.hpp"
#include "input/swept_values.hpp"
#include "output/strong_backscatter.hpp"
#include "output/write_data.hpp"
#include "run/progress.hpp"
#include "run/run_manifest.hpp"
#include "run/run_stops.hpp"

namespace tarven {

void CombinationSink::write(bool new_family, const Records& records, const FormedCombination* formed,
                            int combination) {
    try {
        if (formed) {
            writer.write_formed(new_family, records, *formed, combination);
        } else {
            writer.write_combination(new_family, records, combination);
        }
    } catch (Stop& stop) {
        // Only a Stop is given the combination before it goes on to the caller; other exceptions
        // pass through unchanged.
        name_the_combination(stop, combination, records);
        throw;
    }
    // The combination's own sigma0: a worker's records may have gone on to later ones.
    tally_strong_backscatter(formed ? formed->sigma_0 : records.output.sigma_0, combination,
                             report.strong_backscatter);
    flush_console_log(console, report, options.paths.output_dir, combination, diagnostics);
    const auto now = std::chrono::steady_clock::now();
    // A new family rewrites the manifest at once, other combinations only after
    // `running_manifest_seconds`, so in between it may trail the files.
    if (new_family ||
        std::chrono::duration<double>(now - manifest_written).count() >= running_manifest_seconds) {
        write_running_manifest(options, writer, ledger);
        manifest_written = now;
    }
    // Progress counts within the shard: combination 15 with 12 in earlier shards is reported as 3.
    progress.done(combination - other_shards);
    if (options.on_progress) options.on_progress(combination - other_shards, total);
}

}  // namespace tarven
