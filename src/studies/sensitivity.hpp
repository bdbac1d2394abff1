#pragma once
// Sensitivity of sigma0 in dB to the deck's quantities: for each quantity, four in-process runs
// of the deck with all its values scaled by (1 - 2h), (1 - h), (1 + h), (1 + 2h), central
// differences at both steps per combination, term and polarisation, and their step-halving
// extrapolation.
#include <cstddef>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "deck/deck_edit.hpp"
#include "output/result_cube.hpp"

namespace tarven {

// A sensitivity that cannot be computed (an unknown or absent quantity, perturbed values a run
// refuses, a run that stops); what() is the whole text and names the quantity.
class SensitivityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr double default_relative_step = 0.01;
// The smallest step, in units of the finest decimal a field can hold at the value.
inline constexpr double minimum_step_units = 5.0;

struct SensitivityOptions {
    std::filesystem::path deck_dir;
    std::vector<std::string> quantities;  // keys of quantity_names
    std::map<std::string, double> steps;  // relative steps by key (default default_relative_step)
    int threads = 0;                      // as RunOptions::threads
    std::size_t cache_mb = 256;
};

// sigma0_db values per combination: term x polarization_received x polarization_transmitted.
inline constexpr std::size_t sigma0_values = 8 * 2 * 2;

struct QuantitySensitivity {
    std::string key;
    int variable = 0;
    std::string units;         // as quantity_names
    double relative_step = 0;  // h: values x become x (1 +- h), x (1 +- 2h)
    double zero_step = 0;      // the absolute step of a value 0 (x becomes +-a, +-2a)
    // Per combination (sweep order): the value at the base point, its decimal text and the
    // step actually used, half the difference of the values written at +h and -h.
    std::vector<double> value;
    std::vector<std::string> value_text;
    std::vector<double> step;
    // Per combination x sigma0_values, in the order of the cube's sigma0_db; NaN where sigma0_db
    // is missing at any of the four points.
    std::vector<double> derivative;              // dB per unit of the quantity: (4 D(h) - D(2h)) / 3
    std::vector<double> error;                   // |D(h) - D(2h)|
    std::vector<double> derivative_per_percent;  // derivative x value / 100
};

struct SensitivityResult {
    CubeLayout layout;                         // of the run at the base point
    std::vector<float> sigma0_db;              // combinations x sigma0_values at the base point
    std::vector<std::string> varying_columns;  // the results.csv names of the varying inputs
    std::vector<int> varying_variables;        // and their variables
    std::vector<QuantitySensitivity> quantities;
    std::vector<std::string> warnings;  // the base run's "tarven: warning: ..." lines
};

// Runs the deck at the base point and 4 times per quantity (in scratch directories, no output
// files) and forms the derivatives.
SensitivityResult sensitivity(const SensitivityOptions& options);

// The relative step of a quantity whose values (decimal texts) sit in fields `widths` columns
// wide: `wanted`, raised to minimum_step_units of the finest decimal each field can hold at its
// value. Values 0 are left out (they take the absolute step zero_step).
double relative_step_for(const std::vector<std::string>& values, const std::vector<int>& widths,
                         double wanted);
// The decimal text nearest to `x` that a real field `width` columns wide holds (the most
// significant digits that fit); empty when none fits.
std::string field_decimal_for(double x, int width);

// A run of `deck` in this process in the directory `dir` (which it fills), writing no output
// file: the layout of its cube, its sigma0_db per combination (sigma0_values each) and what it
// printed on standard error. A run that stops is a SensitivityError beginning with `what`.
struct InProcessRun {
    CubeLayout layout;
    std::vector<float> sigma0_db;
    std::string diagnostics;
};
InProcessRun run_deck_in_process(const EditableDeck& deck, const std::filesystem::path& dir, int threads,
                                 std::size_t cache_mb, const std::string& what);

// The width of the field that holds the single value of quantity j (its START).
int start_field_width(const EditableDeck& deck, int j);

// sensitivity.csv: RFC 4180, CRLF line ends, a header row.
inline constexpr const char* sensitivity_csv_name = "sensitivity.csv";
std::string sensitivity_csv(const SensitivityResult& result);

// Writes sensitivity.csv as `file` (through FILE.partial, renamed when whole); throws
// SensitivityError when it cannot.
void write_sensitivity_csv(const SensitivityResult& result, const std::filesystem::path& file);

}  // namespace tarven
