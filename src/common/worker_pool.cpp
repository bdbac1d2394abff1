#include "common/worker_pool.hpp"

#include <sched.h>

#include <cstdlib>
#include <string>

#include "common/stop.hpp"

namespace tarven {

WorkerPool::WorkerPool(int threads) : size_(threads < 1 ? 1 : threads) {
    for (int worker = 1; worker < size_; ++worker) threads_.emplace_back([this, worker] { serve(worker); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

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
        busy_ = size_ - 1;
        ++generation_;
    }
    start_.notify_all();
    drain(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
}

void WorkerPool::drain(int worker) {
    for (int i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) (*task_)(i, worker);
}

void WorkerPool::serve(int worker) {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        lock.unlock();
        drain(worker);
        lock.lock();
        if (--busy_ == 0) done_.notify_one();
    }
}

int configured_threads(int requested) {
    if (requested > 0) return requested > max_threads ? max_threads : requested;
    if (const char* text = std::getenv("TARVEN_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || n < 1 || n > max_threads) {
            stop_with_diagnostic(std::string("TARVEN_THREADS=") + text +
                                 ": the number of threads must be a whole number from 1 to " +
                                 std::to_string(max_threads));
        }
        return static_cast<int>(n);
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
    return machine == 0 ? 1 : static_cast<int>(machine);
}

}  // namespace tarven
