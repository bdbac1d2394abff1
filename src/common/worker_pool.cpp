/*
 * Shares the items of a loop among a fixed set of threads and settles how many threads to use.
 * run() publishes the task under mutex_ and raises generation_, which wakes the threads in
 * serve(). They and the caller draw indices in drain() until none are left, and run() returns once
 * busy_ is back to 0.
 */
#include "common/worker_pool.hpp"

#include <charconv>

#include <sched.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "common/stop.hpp"

namespace tarven {

WorkerPool::WorkerPool(int threads) : size_(threads < 1 ? 1 : threads) {
    const int wanted = size_;
    threads_.reserve(static_cast<std::size_t>(wanted - 1));  // no thread is started before this
    // If the thread for worker 3 is refused, workers 0 to 2 exist and size_ becomes 3.
    for (int worker = 1; worker < wanted; ++worker) {
        try {
            threads_.emplace_back([this, worker] { serve(worker); });
        } catch (const std::exception&) {
            // The system refuses another thread (its limit, or memory for its stack or state):
            // the pool runs with those it has, which compute the same results.
            size_ = worker;
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so a thread about to wait cannot miss it.
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// The members hold one task at a time, so calls must not overlap or nest.
void WorkerPool::run(int count, const std::function<void(int, int)>& task) {
    if (size_ == 1 || count <= 1) {
        for (int i = 0; i < count; ++i) task(i, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        count_ = count;
        next_.store(0);
        // Counts threads, not items: each one reports back even if it drew no index.
        busy_ = size_ - 1;
        ++generation_;
    }
    start_.notify_all();
    drain(0);
    std::unique_lock<std::mutex> lock(mutex_);
    // Also ensures that no thread still uses task_, which points to the caller's function.
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
}

void WorkerPool::drain(int worker) {
    // Each draw is unique. With count_ 3, the draws 0, 1 and 2 run, and any later one ends its
    // worker's loop.
    for (int i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) (*task_)(i, worker);
}

void WorkerPool::serve(int worker) {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        // Remembered so that a thread that finishes early does not join the same loop again.
        seen = generation_;
        lock.unlock();
        drain(worker);
        lock.lock();
        if (--busy_ == 0) done_.notify_one();
    }
}

std::optional<int> parse_thread_count(std::string_view text) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Parsing must reach the end of the text, so "8x" is refused.
    if (text.empty() || text.front() == '-' || ec != std::errc{} || end != text.data() + text.size() ||
        n < 1 || n > max_threads) {
        return std::nullopt;
    }
    return n;
}

std::string thread_count_refusal(const std::string& name, std::string_view text) {
    return name + std::string(text) + ": the number of threads must be a whole number from 1 to " +
           std::to_string(max_threads);
}

int configured_threads(int requested) {
    if (requested > 0) return requested > max_threads ? max_threads : requested;
    if (const char* text = std::getenv("TARVEN_THREADS")) {
        // A variable that is set but empty is refused, not taken as unset.
        const std::optional<int> n = parse_thread_count(text);
        if (!n) stop_with_diagnostic(thread_count_refusal("TARVEN_THREADS=", text));
        return *n;
    }
    const int usable = usable_cpus();
    return usable > max_threads ? max_threads : usable;
}

int usable_cpus() {
    // The CPUs of the process's affinity mask (taskset, a batch scheduler's allocation), not
    // the machine's.
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int n = CPU_COUNT(&mask);
        if (n > 0) return n;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the number is unknown.
    return machine == 0 ? 1 : static_cast<int>(machine);
}

}  // namespace tarven
