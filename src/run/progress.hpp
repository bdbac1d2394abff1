#pragma once
// The progress of a run on standard error: one line at the start (always), then, when standard
// error is a terminal, a line updated in place a few times a second and cleared at the end, or
// otherwise (a log file) a line now and then.
#include <chrono>
#include <ostream>
#include <string>

#include "common/amount_text.hpp"

namespace tarven {

enum class ProgressMode {
    none,  // --quiet
    live,  // standard error is a terminal: one line updated in place
    lines  // a line of its own now and then, for a log file
};

// Whether a progress line of its own is due after combination `done` of `total`, given the
// seconds since the last line and the combinations done at it (at the start: 0): at least
// 10 s and 5 % of the combinations have passed since, whichever comes later. None after the
// last combination: the run's end is reported anyway.
bool progress_line_due(long long done, long long total, double seconds_since_line, long long done_at_line);

class Progress {
public:
    using Clock = std::chrono::steady_clock;

    Progress(std::ostream& out, ProgressMode mode) : out_(out), mode_(mode) {}
    ~Progress() { clear(); }

    // The run's first line: its size (`output_size` as output_size_text writes it).
    void start(long long combinations, long long families, const std::string& output_size,
               Clock::time_point now = Clock::now());
    // After combination n of the run.
    void done(long long n, Clock::time_point now = Clock::now());
    // Removes the live line (before any other text goes to standard error).
    void clear();

private:
    std::ostream& out_;
    ProgressMode mode_;
    bool shown_ = false;
    long long total_ = 0;
    long long done_at_line_ = 0;
    Clock::time_point started_{}, last_{};
};

}  // namespace tarven
