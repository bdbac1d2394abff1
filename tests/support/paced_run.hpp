#pragma once
// Runs of the binary that a test starts as a child process and steps through by what it prints:
// its console goes into a pipe of one page, so that it cannot run ahead of what the test has read
// by more than that page and its own output buffer, however fast the run and however loaded the
// machine; and signals sent to it, with the state of its handlers as the system shows it.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tarven::testing {

struct Started {
    pid_t pid = -1;
    std::filesystem::path out, err;
};

// Starts the binary in `deck` with `arguments`, its standard error in a file beside the deck and
// its standard output there too, or into descriptor `console` (>= 0); `limit_file_size` bytes
// (0: none) as the process's file size limit.
Started start_tarven(const std::filesystem::path& deck, const std::vector<std::string>& arguments,
                     rlim_t limit_file_size = 0, int console = -1);

// Waits for the process to end: its exit status, or minus the signal that killed it.
int wait_for(const Started& s);

// The longest a paced run may take before the test fails and kills it.
constexpr std::chrono::seconds paced_timeout = std::chrono::minutes(5);

// A run whose whole console text (--verbose) goes into a pipe of one page that the test reads. A
// run cannot write more than its output buffer and the page ahead of what the test has read, so
// a signal sent once the test has read the start of a combination reaches the run with the
// combinations after it still to write. A run the test did not wait for is killed at the end.
struct PacedRun {
    Started started;
    int console = -1;                             // the pipe's end the test reads
    std::string text;                             // the console text read so far
    std::chrono::steady_clock::time_point until;  // the end of the run's time
    bool ended = false;                           // waited for

    PacedRun() = default;
    PacedRun(PacedRun&& other) noexcept;
    PacedRun& operator=(PacedRun&&) = delete;
    ~PacedRun();
};

// Starts the binary in `deck` with --verbose and `arguments`, for at most `limit`.
PacedRun start_paced(const std::filesystem::path& deck, std::vector<std::string> arguments,
                     std::chrono::seconds limit = paced_timeout);

// Reads the console until it holds `wanted` (true) or the run closed it (false). When the run's
// time is up, the test fails and the run is killed.
bool read_console_until(PacedRun& run, const std::string& wanted);

// Reads the console to its end, closes it and returns the exit status as wait_for does.
int finish_paced(PacedRun& run);

// Whether `signal`, sent to the process, is still waiting for a thread of it to take it.
bool signal_pending(pid_t pid, int signal);

// Whether the process has a handler of its own for `signal` (neither the default nor ignored).
bool signal_caught(pid_t pid, int signal);

// Waits until `signal`, sent to the process, has been taken by a thread of it (true), or the
// run's time is up (false).
bool wait_until_taken(const PacedRun& run, int signal);

// Sends `signal` once combination `after` + 1 has begun on the console, waits until the run has
// taken it, then reads the console to its end and returns the exit status.
int interrupt_paced(PacedRun& run, int after, int signal);

}  // namespace tarven::testing
