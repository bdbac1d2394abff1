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
