/*
 * Reports how far a run has come, either on one terminal line redrawn in place or as separate
 * lines spaced by time and by share of the work. start() must come before done(), as it sets the
 * total and the times that the estimates and the spacing are measured from.
 */
#include "run/progress.hpp"

#include <cstdio>

namespace tarven {

namespace {

constexpr double line_period_s = 10.0;  // at least this long between two lines of their own
constexpr long long line_percent = 5;   // and at least this share of the combinations

// The estimate of the time left from the mean time per combination so far.
double seconds_left(double elapsed, long long done, long long total) {
    // 20 of 80 combinations in 30 s leave 30 * 60 / 20 = 90 s; with none done the result is 0, not
    // a division by zero.
    return done > 0 ? elapsed * static_cast<double>(total - done) / static_cast<double>(done) : 0.0;
}

}  // namespace

bool progress_line_due(long long done, long long total, double seconds_since_line, long long done_at_line) {
    if (done >= total) return false;
    // Multiplying keeps the share exact in integers: of 256 combinations, 13 since the last line
    // are enough (1300 >= 1280), 12 are not.
    return seconds_since_line >= line_period_s && (done - done_at_line) * 100 >= line_percent * total;
}

void Progress::start(long long combinations, long long families, const std::string& output_size,
                     Clock::time_point now) {
    total_ = combinations;
    done_at_line_ = 0;
    started_ = last_ = now;
    out_ << "tarven: run of " << combinations << (combinations == 1 ? " combination" : " combinations")
         << " in " << families << (families == 1 ? " family" : " families") << ", " << output_size
         << std::endl;
}

void Progress::done(long long n, Clock::time_point now) {
    const auto times = [&] {
        const double elapsed = std::chrono::duration<double>(now - started_).count();
        return duration_text(elapsed) + " elapsed, about " + duration_text(seconds_left(elapsed, n, total_)) +
               " left";
    };
    if (mode_ == ProgressMode::live) {
        // Redraws at most every 250 ms, except that the last combination is always shown.
        if (n < total_ && now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        // The erase after the text removes what is left of a longer line before it.
        out_ << "\rcombination " << n << " of " << total_ << ", " << times() << "\033[K" << std::flush;
        shown_ = true;
    } else if (mode_ == ProgressMode::lines) {
        if (!progress_line_due(n, total_, std::chrono::duration<double>(now - last_).count(), done_at_line_))
            return;
        last_ = now;
        done_at_line_ = n;
        out_ << "tarven: combination " << n << " of " << total_ << " (" << n * 100 / total_ << " %), "
             << times() << std::endl;
    }
}

void Progress::clear() {
    // Only live mode sets `shown_`, so the other modes never get the escape codes.
    if (!shown_) return;
    out_ << "\r\033[K" << std::flush;
    shown_ = false;
}

}  // namespace tarven
