#pragma once
// The results of a run as a labelled cube: one dimension per loop level that varies (outermost
// first, so that the combinations of a run follow each other in memory as the sweep makes them),
// named after the first quantity of its level, then the dimensions of each result (term,
// polarisation received and transmitted, ...). The netCDF file and the Python module both take
// the cube from here, so that they hold the same names, values and attributes.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "records/records.hpp"

namespace tarven {

inline constexpr const char* results_nc = "results.nc";

// A dimension of the cube with the labels along it (empty for a sweep dimension, whose values
// are its coordinates).
struct CubeDimension {
    std::string name;
    std::size_t size = 0;
    std::vector<std::string> labels;
    int level = 0;     // the loop level of a sweep dimension (0: a result dimension)
    int variable = 0;  // the first varying quantity of that level, whose index is the position along it
};

// A quantity's values along a sweep dimension, or its single value (dimension -1): the value as
// the deck means it and that decimal's text.
struct CubeCoordinate {
    int variable = 0;
    std::string name, long_name, units, standard_name;
    int dimension = -1;
    std::vector<double> values;
    std::vector<std::string> texts;
};

// A result variable: its name and attributes, the result dimensions after the sweep ones, and
// where its values start among a combination's values.
struct CubeVariable {
    std::string name, long_name, units, standard_name;
    std::vector<int> dimensions;  // indices into CubeLayout::dimensions, result dimensions only
    std::size_t offset = 0;
    std::size_t count = 0;  // values per combination
    bool may_be_missing = false;
    std::string comment{};  // more about its values, where they need it
};

struct CubeLayout {
    std::vector<CubeDimension> dimensions;  // the sweep dimensions first, outermost first
    std::size_t sweep_dimensions = 0;
    std::vector<CubeCoordinate> coordinates;  // along sweep dimensions, then single values
    std::vector<CubeVariable> variables;
    std::size_t values_per_combination = 0;
    long long combinations = 1;
    std::vector<std::pair<std::string, std::string>> attributes;  // global text attributes
};

// The layout of the run whose first combination `records` holds (start_loop has run once):
// `deck_digests` are "name sha256" pairs of the deck files read.
CubeLayout cube_layout(const Records& records,
                       const std::vector<std::pair<std::string, std::string>>& deck_digests);

// How results.nc stores variable `v` of `layout` (and the Python module's Dataset.to_netcdf
// after it): chunked a family at a time, the innermost sweep dimension and every result dimension
// whole, one value along the other sweep dimensions, deflated at `cube_deflate_level`; empty for a
// single value, which is stored as it is.
inline constexpr int cube_deflate_level = 1;
std::vector<std::size_t> cube_chunk(const CubeLayout& layout, const CubeVariable& v);

// The values of one combination in layout order; a value that does not exist (the decibels of a
// zero sigma0, the phase differences of a term that scatters nothing) is NaN.
struct CubeEntry {
    long long position = 0;  // the combination's place in the sweep, 0-based
    std::vector<float> values;
    std::string non_finite;  // the variable of the first value that exists but is not finite
};
CubeEntry cube_entry(const CubeLayout& layout, const Records& records);

// Where the combinations of a run go as a cube: the netCDF file, the Python module's arrays.
class CubeSink {
public:
    virtual ~CubeSink() = default;
    // Before the first entry.
    virtual void begin(const CubeLayout& layout) = 0;
    // Each combination in sweep order.
    virtual void add(const CubeEntry& entry) = 0;
};

}  // namespace tarven
