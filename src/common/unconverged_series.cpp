/*
 * Turns a run's counts of unconverged series into warning lines, joining each kind's fixed wording
 * to its count and first inputs; a run that met none gives an empty list.
 */
#include "common/unconverged_series.hpp"

namespace tarven {

namespace {

struct SeriesWarning {
    const char* what;         // "the cylinder series did not converge"
    const char* consequence;  // what the results there are
};

// In the order of Series.
constexpr std::array<SeriesWarning, series_kinds> series_warnings{{
    {"the Bessel functions found no starting order below 500",
     "their recurrence started at order 500 there (a table it left inaccurate would have stopped the run)"},
    {"the cylinder series did not converge", "results there are partial sums"},
    {"the physical-optics series did not converge", "results there are partial sums of its first 100 terms"},
}};

}  // namespace

std::vector<std::string> unconverged_series_warnings(const UnconvergedSeries& series) {
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < series_kinds; ++k) {
        const UnconvergedSeries::Kind& kind = series.kinds[k];
        if (kind.evaluations == 0) continue;
        // Paired by index, so a new Series kind needs its own row in the table, or these pointers
        // would be null.
        const SeriesWarning& w = series_warnings[k];
        // The leading std::string makes the chain a string concatenation, as two character
        // pointers cannot be added.
        lines.push_back(std::string("tarven: warning: ") + w.what + " in " +
                        std::to_string(kind.evaluations) +
                        (kind.evaluations == 1 ? " evaluation" : " evaluations") + ", the first for " +
                        kind.first + "; " + w.consequence);
    }
    return lines;
}

}  // namespace tarven
