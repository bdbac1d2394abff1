// The size of the blocks of a round: about block_seconds of work each, from the time per
// combination the round before took on its threads.
#include "run/block_scheduler.hpp"

#include <gtest/gtest.h>

namespace tarven {
namespace {

TEST(BlockSize, IsTheCombinationsOfBlockSecondsOfWork) {
    const struct {
        double round_seconds;
        int threads, combinations, largest, size;
    } cases[] = {
        // 256 combinations on 4 threads in 0.0128 s: 0.2 ms each, 10 to a block.
        {0.0128, 4, 256, 64, 10},
        // Twice the threads for the same time: each took twice as long.
        {0.0128, 8, 256, 64, 5},
        // Costly combinations (10 ms each): one to a block.
        {0.64, 4, 256, 64, 1},
        // Cheap ones: as many as a block may hold.
        {0.0001, 4, 256, 64, 64},
        // No time measured, or nothing computed: the largest.
        {0.0, 4, 256, 64, 64},
        {0.01, 4, 0, 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.round_seconds) + " s, " + std::to_string(c.threads) + " threads");
        EXPECT_EQ(next_block_size(c.round_seconds, c.threads, c.combinations, c.largest), c.size);
    }
    // From the definition: block_seconds over the time of one combination.
    EXPECT_EQ(next_block_size(block_seconds * 3 / 2, 2, 3 * 100, 1000), 100);
}

}  // namespace
}  // namespace tarven
