#pragma once
// One combination's stages, in their fixed order, and how a run spreads its combinations over
// its threads.
#include "common/console.hpp"
#include "common/stage_memo.hpp"
#include "common/unconverged_series.hpp"
#include "layers/scattering_workers.hpp"
#include "records/records.hpp"
#include "sweep/start_loop.hpp"

namespace tarven {

// The wall-clock seconds of each stage of one combination, for the run-time estimate.
struct StageSeconds {
    double permittivities = 0, ground = 0, trunks = 0, crown = 0, solution = 0;
};

// The stages of one combination whose recompute switches start_loop set, up to the records its
// lines are formed from. `seconds`: where to add the time of each stage (null: not timed).
void compute_combination(const CycleSwitches& cycle, int combination, Records& records,
                         ScatteringWorkers& workers, Console& console, UnconvergedSeries& series,
                         StageMemo& memo, StageSeconds* seconds = nullptr);

// Whether a run computes its combinations side by side, in blocks (every thread gets several),
// rather than one after the other with the threads sharing each combination's averages.
inline bool combinations_side_by_side(int threads, long long combinations) {
    return threads > 1 && combinations >= 2LL * threads;
}

}  // namespace tarven
