#pragma once
// Amounts as a run reports them to a person: durations and byte counts in a few digits.
#include <string>

namespace tarven {

// A duration as "under 0.1 s", "0.4 s", "12 s", "3 min", "2.5 h".
std::string duration_text(double seconds);

// A byte count as "512 bytes", "150.2 kB", "3.4 MB", ...
std::string byte_text(long long bytes);

}  // namespace tarven
