#pragma once
// A fixed set of threads that run the independent items of one loop. The calling thread is
// worker 0 and takes part; with one thread everything runs inline, in index order.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarven {

class WorkerPool {
public:
    // Starts threads - 1 threads beside the caller's; when the system refuses one, the pool has
    // the threads started so far (size() says how many).
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return size_; }

    // Calls task(index, worker) once for every index in [0, count) and returns when all calls
    // have returned; worker is in [0, size()). The task must not throw.
    void run(int count, const std::function<void(int index, int worker)>& task);

private:
    void drain(int worker);
    void serve(int worker);

    int size_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(int, int)>* task_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    int busy_ = 0;
    unsigned long generation_ = 0;
    bool stopping_ = false;
};

// The most threads a run takes.
inline constexpr int max_threads = 256;

// A thread count as the option --threads and the variable TARVEN_THREADS give it: the digits of
// a whole number from 1 to max_threads and nothing else (no blank, no sign); none otherwise.
std::optional<int> parse_thread_count(std::string_view text);
// Why `text`, given as `name` ("--threads", "TARVEN_THREADS="), is not a thread count.
std::string thread_count_refusal(const std::string& name, std::string_view text);

// The number of threads of a run: `requested` when it is above 0 (the command line's), else
// TARVEN_THREADS when it is set (a whole number from 1 to 256), otherwise the CPUs the process
// may run on (at most 256). Any other value of the variable stops the run with a clear line.
int configured_threads(int requested = 0);

// The CPUs of the process's affinity mask (the machine's when it cannot be read).
int usable_cpus();

}  // namespace tarven
