/*
 * Settles which combinations a run computes and moves the sweep up to them without computing any.
 * A shard is planned first, on copies, so that the real sweep is still at its start when it is
 * advanced, either to the shard or, on a resume, to the last combination in the files.
 * Combinations are numbered over the whole sweep throughout, also within a shard. The bounds go
 * back in a CombinationRange, while the plan and the shard are left in the ledger.
 */
#include "run/combination_range.hpp"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "common/joined.hpp"
#include "common/stop.hpp"
#include "common/version.hpp"
#include "dielectric/dielectric.hpp"
#include "input/swept_values.hpp"
#include "output/write_data.hpp"
#include "plan/sweep_plan.hpp"
#include "run/progress.hpp"
#include "safety/manifest.hpp"
#include "safety/put_in_place.hpp"
#include "safety/size_guards.hpp"

namespace tarven {

namespace {

// --shard: the shard's range of the sweep, planned on a copy of the records set up for the
// first combination.
ShardRange plan_shard(const RunOptions& options, const Records& records, const CycleSwitches& cycle,
                      std::ostream& diagnostics) {
    // Skipping changes both the records and the cycle, so both are copied: skip_to_shard and
    // continue_run count from the start of the sweep and would land too far on if the originals
    // had moved.
    auto probe = std::make_unique<Records>(records);
    CycleSwitches probe_cycle = cycle;
    skip_combinations(probe_cycle, *probe, 1);
    const SweepPlan plan = sweep_plan(*probe, options.formats);
    refuse_oversized_run(plan, options.paths.output_dir, options.force,
                         diagnostics);  // before the sweep is advanced to the shard
    return shard_range(options.shard, plan.combinations, plan.families);
}

// Advances the sweep past the combinations before the shard's first, without computing.
void skip_to_shard(Records& records, OutputWriter& writer, CycleSwitches& cycle, const ShardRange& shard) {
    // A shard that begins at combination 13, in family 4, skips 12 combinations and has the writer
    // go on after family 3; the first shard skips none.
    skip_combinations(cycle, records, shard.first_combination - 1);
    writer.start_after_family(static_cast<int>(shard.first_family - 1));
}

// --resume: the manifest of the interrupted run in the output directory must be of this program
// and version, for the same deck files and options, and its .partial files as it left them;
// the sweep is then advanced to the last combination they hold, without computing, and the
// files reopened. Returns that combination.
int continue_run(const RunOptions& options, Records& records, OutputWriter& writer, CycleSwitches& cycle,
                 RunLedger& ledger) {
    // The checks below count on this not returning: `m` is dereferenced right after the one for a
    // missing manifest.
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
    // An empty text stands for the whole sweep, so a whole run cannot be resumed as a shard, nor a
    // shard as a whole run.
    if (const std::string shard = options.shard.chosen() ? shard_text(options.shard) : "";
        m->shard != shard) {
        refuse("the run was " + (m->shard.empty() ? "the whole sweep" : "shard " + m->shard) + ", this is " +
               (shard.empty() ? "the whole sweep" : "shard " + shard));
    }
    const std::vector<DeckFileDigest>& now = ledger.deck_files;
    // Equal counts make the index below valid in both lists. Files are compared by position, so
    // the same files in another order are refused too.
    if (now.size() != m->deck_files.size()) refuse("the deck reads other files than the run did");
    for (std::size_t n = 0; n < now.size(); ++n) {
        if (now[n].name != m->deck_files[n].name || now[n].sha256 != m->deck_files[n].sha256) {
            refuse(now[n].name + " has changed since the run began");
        }
    }
    const int done = m->combinations_completed;
    // At least one is needed, as `done - 1` combinations are skipped below.
    if (done < 1) refuse("the run completed no combination");
    // With nothing left to compute, the sweep is not advanced and the files are not reopened; the
    // ledger takes over the manifest as it was read.
    if (every_combination_written(*m)) {
        ledger.written_run = *m;
        return done;
    }
    // The skip is split because the plan is taken from records set up for the first combination,
    // as in plan_shard. With 40 done, 1 is skipped, the sweep is planned, then 39 more are
    // skipped.
    skip_combinations(cycle, records, 1);
    ledger.planned = sweep_plan(records).combinations;
    skip_combinations(cycle, records, done - 1);
    // Some combination is still unwritten here, so a sweep that has already ended does not match
    // the run either.
    if (ledger.planned != m->combinations_planned || !cycle.more_combinations) {
        refuse("the run planned " + std::to_string(m->combinations_planned) + " combinations, this deck " +
               std::to_string(ledger.planned));
    }
    // Comes after every other refusal, so that the files are reopened only for a run that matches;
    // a text that is not empty tells why it failed.
    if (const std::string failed = writer.resume({done, m->families_completed, m->outputs}, records);
        !failed.empty()) {
        refuse(failed);
    }
    return done;
}

}  // namespace

std::optional<CombinationRange> choose_range(const RunOptions& options, Records& records,
                                             OutputWriter& writer, CycleSwitches& cycle, RunLedger& ledger,
                                             std::ostream& diagnostics) {
    CombinationRange range;
    if (options.shard.chosen()) {
        ledger.shard = plan_shard(options, records, cycle, diagnostics);
        // Not an error: the run ends here with neither the sweep nor the writer moved.
        if (ledger.shard.empty()) {
            diagnostics << "tarven: shard " << shard_text(options.shard) << " has no family: the sweep has "
                        << ledger.shard.families << (ledger.shard.families == 1 ? " family" : " families")
                        << "; nothing is written\n";
            return std::nullopt;
        }
        ledger.planned = ledger.shard.combinations;
        // For a shard of combinations 13 to 24, `other_shards` is 12 and `last` is 24.
        range.other_shards = static_cast<int>(ledger.shard.first_combination - 1);
        range.last = ledger.shard.last_combination;
    }
    // A resumed shard is advanced by continue_run alone, since its count of combinations done
    // includes those of the shards before; skipping to the shard as well would pass over
    // combinations twice.
    if (options.resume) {
        range.done_before = continue_run(options, records, writer, cycle, ledger);
    } else if (options.shard.chosen()) {
        range.done_before = range.other_shards;
        skip_to_shard(records, writer, cycle, ledger.shard);
    }
    return range;
}

bool another_in_range(const CycleSwitches& cycle, const CombinationRange& range, int combination) {
    // `last` is inclusive: with 24, combination 23 has a successor and 24 has none, even if the
    // sweep goes on.
    return cycle.more_combinations && (range.last == 0 || combination < range.last);
}

}  // namespace tarven
