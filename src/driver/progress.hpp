#pragma once
// The progress of a run on standard error: one line at the start (always), and, when standard
// error is a terminal, a line updated in place a few times a second and cleared at the end.
#include <chrono>
#include <ostream>
#include <string>

namespace tarven {

class Progress {
public:
    // `live`: update a line in place (standard error is a terminal and the run is not quiet).
    Progress(std::ostream& out, bool live) : out_(out), live_(live) {}
    ~Progress() { clear(); }

    // The run's first line: its size.
    void start(long long combinations, long long families, long long output_bytes);
    // After combination n of the run.
    void done(long long n);
    // Removes the live line (before any other text goes to standard error).
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& out_;
    bool live_;
    bool shown_ = false;
    long long total_ = 0;
    Clock::time_point started_{}, last_{};
};

// A byte count as "512 bytes", "150.2 kB", "3.4 MB", ...
std::string byte_text(long long bytes);

}  // namespace tarven
