/*
 * Scales durations and byte counts to a readable unit and rounds them.
 */
#include "common/amount_text.hpp"

#include <cstdio>

namespace tarven {

std::string duration_text(double s) {
    char text[32];
    if (s < 0.1) return "under 0.1 s";
    if (s < 10.0) {
        std::snprintf(text, sizeof text, "%.1f s", s);
    } else if (s < 90.0) {
        // Limits apply before rounding: 89.6 gives 90 s, while 90 gives 2 min.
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
    // Stopping at 4 keeps the index on TB, however large the count; 150200 is divided once, giving
    // 150.2 kB.
    while (value >= 1000.0 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace tarven
