#pragma once
// How long a run of a deck will take, for --check: how many times each stage computes (the
// stages the memo keeps once per distinct input, the others whenever an input changed since the
// combination before), one evaluation of each timed on the first combination, and their sum
// spread over the run's threads, with the time of writing the output.
#include <ostream>
#include <string>
#include <vector>

#include "plan/sweep_plan.hpp"
#include "records/records.hpp"
#include "sweep/start_loop.hpp"

namespace tarven {

struct StageEstimate {
    std::string name;
    long long computes = 0;
    double seconds = 0;  // of one evaluation
};

struct RunEstimate {
    std::vector<StageEstimate> stages;
    int threads = 1;
    bool side_by_side = false;  // combinations in blocks on the threads
    double seconds = 0;         // of the whole run
};

// `samples`: the records of combinations whose stages are timed (the first of them the deck's
// first combination) as start_loop leaves them, with the switches of the first; the evaluations
// are their mean. `memo`: whether the run remembers stages; `files`: the number of files it
// writes.
RunEstimate estimate_run(const std::vector<const Records*>& samples, const CycleSwitches& cycle,
                         const SweepPlan& plan, int threads, bool memo, int files);

// "Stages (times computed x one evaluation):", a line per stage, and "Run time: about 2.1 s on
// 8 threads (combinations side by side)".
void print_estimate(const RunEstimate& estimate, std::ostream& out);

}  // namespace tarven
