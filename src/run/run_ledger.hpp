#pragma once
// What a run keeps of itself for its manifest, beside its output files.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "plan/shard.hpp"
#include "safety/manifest.hpp"

namespace tarven {

// What the manifest of a run records beyond its files.
struct RunLedger {
    std::vector<DeckFileDigest> deck_files;  // the files the readers read, with their bytes' digests
    long long planned = 0;                   // combinations
    int threads = 0;
    int threads_started = 0;    // of `threads`, those the system started (0: none asked yet)
    int interrupted_by = 0;     // the signal that ended the run, or 0
    bool deck_refused = false;  // the deck's reading or values stopped the run
    std::string stop_reason;
    ShardRange shard;                  // --shard: what this run computes of the sweep
    std::vector<std::string> removed;  // output files of an earlier run, removed at the start
    // --resume of a run whose every combination is written: its manifest, whose files this run
    // only puts in place.
    std::optional<RunManifest> written_run;
};

// The threads a run uses, as the system started them (fewer than asked when it refuses some).
inline void note_threads_started(int started, RunLedger& ledger) {
    ledger.threads_started =
        ledger.threads_started == 0 ? started : std::min(ledger.threads_started, started);
}

}  // namespace tarven
