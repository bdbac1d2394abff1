#include "driver/progress.hpp"

#include <cstdio>

namespace tarven {

namespace {

std::string seconds_text(double s) {
    char text[32];
    if (s < 90.0) {
        std::snprintf(text, sizeof text, "%.0f s", s);
    } else if (s < 5400.0) {
        std::snprintf(text, sizeof text, "%.0f min", s / 60.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f h", s / 3600.0);
    }
    return text;
}

}  // namespace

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

void Progress::start(long long combinations, long long families, long long output_bytes) {
    total_ = combinations;
    started_ = last_ = Clock::now();
    out_ << "tarven: run of " << combinations << (combinations == 1 ? " combination" : " combinations") << " in "
         << families << (families == 1 ? " family" : " families") << ", about " << byte_text(output_bytes)
         << " of fixed-format output" << std::endl;
}

void Progress::done(long long n) {
    if (!live_) return;
    const Clock::time_point now = Clock::now();
    if (n < total_ && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    const double left = n > 0 ? elapsed * static_cast<double>(total_ - n) / static_cast<double>(n) : 0.0;
    out_ << "\rcombination " << n << " of " << total_ << ", " << seconds_text(elapsed) << " elapsed, about "
         << seconds_text(left) << " left\033[K" << std::flush;
    shown_ = true;
}

void Progress::clear() {
    if (!shown_) return;
    out_ << "\r\033[K" << std::flush;
    shown_ = false;
}

}  // namespace tarven
