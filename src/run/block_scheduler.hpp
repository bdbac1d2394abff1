#pragma once
// The combinations of a run after its first: one after the other on one thread, or in blocks
// side by side on several, written in sweep order either way.
#include "common/stage_memo.hpp"
#include "records/records.hpp"
#include "run/combination.hpp"
#include "run/combination_range.hpp"
#include "run/combination_sink.hpp"
#include "run/run_ledger.hpp"
#include "safety/interrupts.hpp"
#include "sweep/start_loop.hpp"

namespace tarven {

// Several threads over many combinations: blocks of combinations side by side, each block on one
// worker, written in sweep order while the workers compute the next blocks. A round holds
// `round_combinations` combinations in at least `blocks_per_thread` blocks per thread and at most
// `round_blocks` (or the former), which bounds the memory of the records and lines kept (two
// rounds of them); many blocks keep the threads busy to the round's end. The blocks start with one
// combination each and grow while their combinations are cheap, up to `block_seconds` of work:
// small blocks spread costly combinations (and the stages a sweep computes once for many) over
// the workers, large ones spare cheap combinations the work of a block's start.
inline constexpr int blocks_per_thread = 4;
inline constexpr int round_combinations = 256;
inline constexpr int round_blocks = 64;
inline constexpr double block_seconds = 0.002;

// The block size for the next round, from the time the last one took: the combinations of a
// block take about `block_seconds`, at least 1 and at most `largest`.
int next_block_size(double round_seconds, int threads, int combinations, int largest);

// The combinations after `combination`, the last written, one after the other, each stage reusing
// the records of the combination before when its inputs did not change; the threads of `workers`
// share each combination's averages.
void run_in_order(const CombinationRange& range, int combination, Records& records, CycleSwitches& cycle,
                  ScatteringWorkers& workers, StageMemo& memo, const InterruptWatch& interrupts,
                  CombinationSink& sink, RunLedger& ledger);

// The combinations after `combination`, the last written, in blocks on `threads` workers.
void run_in_blocks(const CombinationRange& range, int combination, Records& records, CycleSwitches& cycle,
                   int threads, StageMemo& memo, const InterruptWatch& interrupts, CombinationSink& sink,
                   RunLedger& ledger);

}  // namespace tarven
