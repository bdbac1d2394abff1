#include "driver/progress.hpp"

#include <cstdio>

namespace tarven {

namespace {

constexpr double line_period_s = 10.0;  // at least this long between two lines of their own
constexpr long long line_percent = 5;   // and at least this share of the combinations

// The estimate of the time left from the mean time per combination so far.
double seconds_left(double elapsed, long long done, long long total) {
    return done > 0 ? elapsed * static_cast<double>(total - done) / static_cast<double>(done) : 0.0;
}

}  // namespace

bool progress_line_due(long long done, long long total, double seconds_since_line, long long done_at_line) {
    if (done >= total) return false;
    return seconds_since_line >= line_period_s && (done - done_at_line) * 100 >= line_percent * total;
}

std::string duration_text(double s) {
    char text[32];
    if (s < 0.1) return "under 0.1 s";
    if (s < 10.0) {
        std::snprintf(text, sizeof text, "%.1f s", s);
    } else if (s < 90.0) {
        std::snprintf(text, sizeof text, "%.0f s", s);
    } else if (s < 5400.0) {
        std::snprintf(text, sizeof text, "%.0f min", s / 60.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f h", s / 3600.0);
    }
    return text;
}

std::string byte_text(long long bytes) {
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1000.0 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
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
        if (n < total_ && now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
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
    if (!shown_) return;
    out_ << "\r\033[K" << std::flush;
    shown_ = false;
}

}  // namespace tarven
