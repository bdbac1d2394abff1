#pragma once
// A sweep split into N contiguous ranges of families, one per shard, for runs on several
// machines whose outputs `tarven merge` joins.
#include <functional>
#include <string>

namespace tarven {

// The K-th of N shards (1 <= K <= N); 0/0 is the whole sweep.
struct ShardChoice {
    int index = 0;
    int count = 0;
    bool chosen() const { return count > 0; }
};

// What a shard runs, numbered as in the whole sweep. A shard with no family has
// first_family > last_family (and first_combination > last_combination).
struct ShardRange {
    ShardChoice shard;
    long long combinations = 0;  // of the whole sweep
    long long families = 0;      // of the whole sweep
    long long first_combination = 0, last_combination = 0;
    long long first_family = 0, last_family = 0;
    bool empty() const { return first_family > last_family; }
};

// Every family has the same number of combinations (one sweep of the innermost level), so
// balancing families balances combinations: the first F mod N shards take one family more
// than the others, and the shards' combinations differ by at most one family's.
ShardRange shard_range(ShardChoice shard, long long combinations, long long families);

// "K/N".
std::string shard_text(ShardChoice shard);

// Reads "K/N"; an empty text, or why it is not a shard.
std::string parse_shard(const std::string& text, ShardChoice& shard);

// The shard of a task of a Slurm job array, from SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN,
// SLURM_ARRAY_TASK_STEP and SLURM_ARRAY_TASK_COUNT as `environment` gives them: K is the task's
// place in the array, N its number of tasks. An empty text, or what is wrong with them.
std::string shard_from_slurm(const std::function<const char*(const char*)>& environment, ShardChoice& shard);

}  // namespace tarven
