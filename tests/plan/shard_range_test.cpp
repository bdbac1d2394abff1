// The shard ranges of a sweep: contiguous families that together make the whole sweep once, the
// first F mod N shards one family larger, each range numbered as in the whole sweep.
#include "plan/shard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace tarven {
namespace {

TEST(ShardRange, TheShardsMakeTheWholeSweepOnceInContiguousFamilies) {
    const struct {
        long long families, per_family;
        int shards;
    } cases[] = {{3, 5, 3}, {7, 4, 3}, {2, 6, 5}, {1, 1, 1}, {100, 1, 7}, {5, 3, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.families) + " families of " + std::to_string(c.per_family) + " in " +
                     std::to_string(c.shards) + " shards");
        long long next_family = 1, largest = 0, smallest = c.families + 1, previous = c.families;
        for (int k = 1; k <= c.shards; ++k) {
            const ShardRange r = shard_range({k, c.shards}, c.families * c.per_family, c.families);
            const long long taken = r.empty() ? 0 : r.last_family - r.first_family + 1;
            largest = std::max(largest, taken);
            smallest = std::min(smallest, taken);
            EXPECT_LE(taken, previous) << k;  // the larger shards come first
            previous = taken;
            if (r.empty()) continue;
            EXPECT_EQ(r.first_family, next_family) << k;
            EXPECT_EQ(r.first_combination, (r.first_family - 1) * c.per_family + 1) << k;
            EXPECT_EQ(r.last_combination, r.last_family * c.per_family) << k;
            next_family = r.last_family + 1;
        }
        EXPECT_EQ(next_family, c.families + 1);  // every family, once
        EXPECT_LE(largest - smallest, 1);
    }
}

TEST(ShardRange, AShardBeyondTheFamiliesIsEmpty) {
    const ShardRange r = shard_range({4, 4}, 6, 3);
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(r.families, 3);
}

TEST(ShardRange, SlurmTaskIsItsPlaceInTheArray) {
    const auto from = [](std::map<std::string, std::string> env, ShardChoice& shard) {
        return shard_from_slurm(
            [&](const char* name) { return env.count(name) ? env.at(name).c_str() : nullptr; }, shard);
    };
    ShardChoice shard;
    EXPECT_EQ(from({{"SLURM_ARRAY_TASK_ID", "7"},
                    {"SLURM_ARRAY_TASK_MIN", "3"},
                    {"SLURM_ARRAY_TASK_STEP", "2"},
                    {"SLURM_ARRAY_TASK_COUNT", "4"}},
                   shard),
              "");
    EXPECT_EQ(shard.index, 3);  // tasks 3, 5, 7, 9
    EXPECT_EQ(shard.count, 4);
    EXPECT_NE(from({}, shard), "");
}

}  // namespace
}  // namespace tarven
