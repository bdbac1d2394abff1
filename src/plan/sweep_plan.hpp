#pragma once
// The sweep plan of a deck, as --check prints it and a run announces it.
#include <string>
#include <vector>

#include "output/output_files.hpp"
#include "output/write_data.hpp"
#include "records/records.hpp"

namespace tarven {

// The sweep of a deck: its varying quantities by loop level with their values, the number of
// combinations and of families, and the estimated size of the output in the formats chosen.
struct SweepPlan {
    // A varying quantity and its values in sweep order, each as the decimal the deck means, all
    // with the same number of decimals. A long list keeps its first and last few values.
    struct Quantity {
        int variable = 0;
        std::string unit;                       // "" for none, or where its permittivity values come from
        std::vector<std::string> first_values;  // every value when there are few
        std::vector<std::string> last_values;   // after a gap, when the list is shortened
    };
    struct Level {
        int level = 0;
        std::vector<Quantity> quantities;  // stepped together
        int values = 0;
    };
    std::vector<Level> levels;  // innermost first
    // What a swept quantity changes beyond itself, where a reader may not expect it: whether the
    // crown follows a sweep of the tree density or the crown height.
    std::vector<std::string> notes;
    // A count too large for a long long stays at the largest one and is marked as beyond it.
    long long combinations = 1;
    long long families = 1;
    OutputFormats formats;
    long long output_bytes = 0;  // of the fixed-format files (0 without them)
    long long csv_bytes = 0;     // of results.csv and layers.csv (0 without them)
    long long netcdf_bytes = 0;  // of results.nc before compression (0 without it)
    bool combinations_beyond = false, families_beyond = false, output_beyond = false;
    // The bytes of every format chosen (the largest long long when beyond it).
    long long all_output_bytes() const;
};

// A count as printed: "15", or "more than 9223372036854775807" when it is beyond a long long.
std::string count_text(long long count, bool beyond);

// The most values of a quantity the plan keeps; a longer list keeps half of them at each end.
inline constexpr int plan_values_kept = 10;

// The plan of the deck whose first combination `records` holds, written in `formats`. `formed`:
// the lines of the first combination the run computes, formed for these formats, whose CSV rows
// measure the rest of the run's (null: the rows are counted from the stand).
SweepPlan sweep_plan(const Records& records, const OutputFormats& formats = {},
                     const FormedCombination* formed = nullptr);

// The output's size as a run announces it: "about S of fixed-format output" (of CSV output, at
// most S of netCDF output) for one format, "about S of output (about F fixed-format, about C
// CSV, at most N netCDF)" for several.
std::string output_size_text(const SweepPlan& plan);

}  // namespace tarven
