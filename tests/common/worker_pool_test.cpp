// The worker pool: every index once, on a valid worker, on run after run; one thread runs
// inline and in order; the thread count from the environment.
#include "common/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "common/stop.hpp"

namespace tarven {
namespace {

TEST(WorkerPool, EveryIndexRunsOnceOnAValidWorker) {
    for (const int threads : {1, 2, 7}) {
        WorkerPool pool(threads);
        for (const int count : {0, 1, 5, 1000}) {
            std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
            std::atomic<bool> bad_worker{false};
            pool.run(count, [&](int i, int worker) {
                ++visits[static_cast<std::size_t>(i)];
                if (worker < 0 || worker >= pool.size()) bad_worker = true;
            });
            for (const auto& v : visits)
                EXPECT_EQ(v.load(), 1) << threads << " threads, " << count << " items";
            EXPECT_FALSE(bad_worker);
        }
    }
}

TEST(WorkerPool, OneThreadRunsInlineInOrder) {
    WorkerPool pool(1);
    std::vector<int> order;
    pool.run(4, [&](int i, int worker) {
        EXPECT_EQ(worker, 0);
        order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(WorkerPool, ThreadCountComesFromTheEnvironment) {
    ::setenv("TARVEN_THREADS", "3", 1);
    EXPECT_EQ(configured_threads(), 3);
    ::setenv("TARVEN_THREADS", "0", 1);
    EXPECT_THROW(configured_threads(), Stop);
    ::unsetenv("TARVEN_THREADS");
    EXPECT_GE(configured_threads(), 1);
}

}  // namespace
}  // namespace tarven
