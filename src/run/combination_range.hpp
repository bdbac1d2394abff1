#pragma once
// The combinations a run computes: the whole sweep, the rest of an interrupted run (--resume),
// or a shard's range of families (--shard), and the sweep advanced to its first.
#include <optional>
#include <ostream>

#include "output/write_data.hpp"
#include "records/records.hpp"
#include "run/run.hpp"
#include "run/run_ledger.hpp"
#include "sweep/start_loop.hpp"

namespace tarven {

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
                                             std::ostream& diagnostics);

// Whether the sweep has a combination after `combination` in the run's range.
bool another_in_range(const CycleSwitches& cycle, const CombinationRange& range, int combination);

}  // namespace tarven
