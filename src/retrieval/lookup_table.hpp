#pragma once
// Retrieval from a look-up table: a sweep's total sigma0 (dB) over its swept quantities, and
// measurements of sigma0 per polarisation (and, where the table sweeps them, per frequency or
// look angle) with their uncertainty. For each observation the table's entries are weighted by
// the Gaussian likelihood of the measurements in dB under a flat prior over the table's grid:
// the best-fitting entry, the posterior mean and standard deviation of every retrieved
// quantity and of the biomass, chi-squared per degree of freedom, and a flag when the data do
// not determine the answer: several minima, fewer measurements than unknowns, or a quantity
// whose posterior spread is close to its spread over the table's grid.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarven {

// A swept dimension of the table with the quantities along it (the first names it).
struct TableDimension {
    std::string name;
    std::size_t size = 0;
    std::vector<std::string> quantities;      // the first is `name`
    std::vector<std::vector<double>> values;  // values[q][i]
};

struct LookupTable {
    std::vector<TableDimension> dimensions;  // outermost first
    // The total sigma0 in dB at each entry (row-major over the dimensions) and polarisation
    // (received, transmitted: 0 v, 1 h): total_db[entry * 4 + received * 2 + transmitted]; NaN
    // where there is no backscatter.
    std::vector<float> total_db;
    std::vector<float> biomass;  // t/ha at each entry; empty when the table has none
    std::size_t entries() const;
};

// Reads the table from a results.nc file, or from a directory that holds one.
LookupTable read_lookup_table(const std::string& path);

// One measurement: a polarisation, the table dimensions it fixes (a look angle, a frequency)
// by index, its value and its uncertainty in dB.
struct Channel {
    int received = 0, transmitted = 0;
    std::vector<std::pair<std::size_t, std::size_t>> fixed;  // (dimension, index)
    double sigma0_db = 0.0, uncertainty_db = 0.5;
};

struct Observation {
    std::string id;
    std::vector<Channel> channels;
};

// The observations of a CSV text (RFC 4180, a header row): columns `observation` (an id; rows
// with the same id are one observation; without the column each row is one), `sigma0_hh_db`,
// `sigma0_hv_db`, `sigma0_vh_db`, `sigma0_vv_db` (any of them; an empty field is not
// measured), `uncertainty_db` or `uncertainty_<pol>_db` (default `default_uncertainty_db`), and
// a column named after any table dimension (`look_angle`, `frequency`) fixing it at the table's
// value nearest to the one given (which must lie within a thousandth of the step of the table's
// values). A row with a problem raises std::invalid_argument naming `source`, line and column.
std::vector<Observation> read_observations(const std::string& csv_text, const std::string& source,
                                           const LookupTable& table, double default_uncertainty_db);

struct QuantityEstimate {
    std::string name;
    double best = 0.0;            // at the best-fitting entry
    double mean = 0.0, sd = 0.0;  // posterior
    // The standard deviation under the flat prior over the same grid (equal weights): what is
    // known before the measurements. 0 where the table does not vary the quantity.
    double prior_sd = 0.0;
};

// An answer refined by least squares with the forward model (studies/refine.hpp).
struct Refinement {
    std::vector<std::string> names;  // the free quantities, as the table names them
    std::vector<double> value, standard_error;
    std::vector<std::vector<double>> correlation;  // names x names
    double chi2 = 0.0;
    int evaluations = 0;  // runs of the deck
};

struct Retrieval {
    std::string id;
    std::size_t channels = 0;
    std::vector<std::size_t> free_dimensions;  // the table dimensions the observation leaves free
    std::vector<std::size_t> best_index;       // along each of them
    std::vector<QuantityEstimate> quantities;  // along the free dimensions
    std::optional<QuantityEstimate> biomass;
    double chi2 = 0.0;
    int degrees_of_freedom = 0;          // channels - free dimensions
    std::optional<double> chi2_per_dof;  // none when the degrees of freedom are not positive
    int minima =
        0;  // separated minima: connected parts of the grid within `minimum_depth` of the lowest cost
    bool not_determined = false;
    // The two quantities that trade off, "a and b", when there are several minima or fewer
    // measurements than unknowns (the one free quantity where there is only one).
    std::string trade_off;
    // The quantities the data do not determine (see `undetermined_sd_ratio`), their names
    // separated by spaces; each of them sets `not_determined`.
    std::string undetermined_quantities;
    std::optional<Refinement> refined;
};

// The cost within which a second minimum is a rival of the lowest: 4 in chi-squared, a
// two-standard-deviation difference of the fit; and the cost the ground between two minima
// must rise to (16, four standard deviations) for them to count as separated.
inline constexpr double minimum_depth = 4.0;
inline constexpr double separating_ridge = 16.0;

// A quantity is not determined by the data when its posterior standard deviation exceeds this
// share of its prior one over the table: the data remove less than three quarters of the prior
// variance. For a quantity spread evenly over its range the posterior's two-standard-deviation
// interval is then wider than 58 % of the range: it fits in neither half, and the data cannot
// tell, at about 95 %, in which half of the range the quantity lies (docs/retrieval.md).
inline constexpr double undetermined_sd_ratio = 0.5;

Retrieval retrieve(const LookupTable& table, const Observation& observation);

// The results as CSV text, one row per observation; undetermined_quantities is the last column
// (after the refinement's, which keep their places).
std::string retrievals_csv(const std::vector<Retrieval>& retrievals);

}  // namespace tarven
