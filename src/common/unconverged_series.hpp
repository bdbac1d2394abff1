#pragma once
// The series that may run out of terms and go on with what they have: the Bessel generators'
// starting-order search, the infinite-cylinder series and the physical-optics series. Their
// console lines stay as they are; a run also counts them and names the inputs of the first.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace tarven {

enum class Series : std::size_t { bessel_start_order, cylinder, physical_optics };
inline constexpr std::size_t series_kinds = 3;

// How many console lines of each kind a sink has written.
struct SeriesTally {
    std::array<long long, series_kinds> lines{};

    long long& operator[](Series kind) { return lines[static_cast<std::size_t>(kind)]; }
    long long operator[](Series kind) const { return lines[static_cast<std::size_t>(kind)]; }
    SeriesTally& operator+=(const SeriesTally& other) {
        for (std::size_t k = 0; k < series_kinds; ++k) lines[k] += other.lines[k];
        return *this;
    }
    friend SeriesTally operator-(SeriesTally a, const SeriesTally& b) {
        for (std::size_t k = 0; k < series_kinds; ++k) a.lines[k] -= b.lines[k];
        return a;
    }
};

// The unconverged series of a run: per kind, the evaluations and the inputs of the first one.
// The stage that knows the inputs (a crown constituent, the trunks, the ground) adds what its
// console tally gained while it ran; the console text is taken in item order, so the counts and
// the first inputs do not depend on the number of threads.
struct UnconvergedSeries {
    struct Kind {
        long long evaluations = 0;
        std::string first;  // the inputs of the first evaluation, as a stage describes them
    };
    std::array<Kind, series_kinds> kinds;

    // `describe()` is called only when a kind is met for the first time.
    template <class Describe>
    void add(const SeriesTally& gained, const Describe& describe) {
        for (std::size_t k = 0; k < series_kinds; ++k) {
            if (gained.lines[k] == 0) continue;
            if (kinds[k].evaluations == 0) kinds[k].first = describe();
            kinds[k].evaluations += gained.lines[k];
        }
    }
    // Adds the series of combinations that come after these in the sweep.
    void append(const UnconvergedSeries& later) {
        for (std::size_t k = 0; k < series_kinds; ++k) {
            if (later.kinds[k].evaluations == 0) continue;
            if (kinds[k].evaluations == 0) kinds[k].first = later.kinds[k].first;
            kinds[k].evaluations += later.kinds[k].evaluations;
        }
    }
};

// One line per kind met, in the order of the kinds: "tarven: warning: the cylinder series did
// not converge in 12 evaluations, the first for INPUTS; results there are partial sums".
std::vector<std::string> unconverged_series_warnings(const UnconvergedSeries& series);

}  // namespace tarven
