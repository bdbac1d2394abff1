/*
 * Estimates how sigma0 responds to chosen deck quantities by finite differences. The deck is run
 * once at its own values; then, for each quantity, four copies of the deck with moved values are
 * written, checked and run in process, with sigma0 caught in memory by a cube sink. The four
 * results are combined per combination, term and polarisation into a derivative and an error
 * estimate, which the CSV writer lays out one row each. Steps are sized by what the deck's
 * fixed-width fields can write, and the differences use the values as written, not as intended.
 */
#include "studies/sensitivity.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "common/output_file.hpp"
#include "common/scratch_directory.hpp"
#include "common/worker_pool.hpp"
#include "deck/deck_edit.hpp"
#include "input/quantity.hpp"
#include "input/quantity_names.hpp"
#include "output/tidy_results.hpp"
#include "run/run.hpp"

namespace tarven {

namespace {

namespace fs = std::filesystem;

// Marks a result that could not be computed; float_text turns it into an empty CSV cell.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The perturbations of a variant, in units of the step: x (1 + k h).
constexpr int offsets[4] = {-2, -1, 1, 2};

// A scratch directory for the runs; a failure to make one is the sensitivity's.
struct RunScratch : ScratchDirectory {
    // The try covers the base class constructor too, which is where the directory is made; a try
    // inside the body would start too late to catch that failure.
    RunScratch() try : ScratchDirectory("tarven_sensitivity_") {
    } catch (const std::runtime_error& e) {
        throw SensitivityError(e.what());
    }
};

// Keeps the sigma0_db values of every combination of a run.
class Sigma0Cube : public CubeSink {
public:
    // Must come before add(), since it finds where sigma0_db lies in an entry and sizes the store.
    // A run that never gets here leaves started_ false, which run_in_process treats as a failure
    // whatever the exit status.
    void begin(const CubeLayout& layout) override {
        layout_ = layout;
        const auto v = std::find_if(layout_.variables.begin(), layout_.variables.end(),
                                    [](const CubeVariable& x) { return x.name == "sigma0_db"; });
        // The count has to match because add() copies exactly sigma0_values floats, and the
        // indexing in extrapolate and sensitivity_csv uses the same stride.
        if (v == layout_.variables.end() || v->count != sigma0_values) {
            throw std::logic_error("the cube has no sigma0_db of term and polarisations");
        }
        offset_ = v->offset;
        // Filled with NaN so that a combination for which no entry arrives reads as missing and
        // not as 0 dB.
        values_.assign(static_cast<std::size_t>(layout_.combinations) * sigma0_values,
                       std::numeric_limits<float>::quiet_NaN());
        started_ = true;
    }
    // The position picks the slice, so the order of arrival does not matter: position 2 fills the
    // floats from 2 * sigma0_values up to, but not including, 3 * sigma0_values.
    void add(const CubeEntry& entry) override {
        std::memcpy(values_.data() + static_cast<std::size_t>(entry.position) * sigma0_values,
                    entry.values.data() + offset_, sigma0_values * sizeof(float));
    }
    bool started() const { return started_; }
    const CubeLayout& layout() const { return layout_; }
    // Not const, so that callers can move the values out once the run is over; after that the cube
    // holds no usable values.
    std::vector<float>& values() { return values_; }

private:
    CubeLayout layout_;
    std::size_t offset_ = 0;
    std::vector<float> values_;
    bool started_ = false;
};

// The run is given a pointer to the cube in here, so the object must stay in place until run() has
// returned.
struct RunOutcome {
    Sigma0Cube cube;
    std::string diagnostics;
};

// Runs the deck `deck` in `dir`/deck into `dir`/output, writing no output file.
void run_in_process(const EditableDeck& deck, const fs::path& dir, const SensitivityOptions& options,
                    const std::string& what, RunOutcome& outcome) {
    deck.write(dir / "deck");
    fs::create_directories(dir / "output");
    RunOptions run_options;
    run_options.paths.deck_dir = dir / "deck";
    run_options.paths.output_dir = dir / "output";
    run_options.threads = options.threads;
    run_options.progress = false;
    run_options.formats = {false, false, false};
    run_options.cache_mb = options.cache_mb;
    run_options.cube = &outcome.cube;
    std::ostringstream out, errors;
    const int status = run(run_options, out, errors);
    // Stored before the status is tested; run_base_point later picks the warnings out of this
    // text.
    outcome.diagnostics = errors.str();
    // Status 3 is accepted like 0. The cube must have been started as well, because without a
    // layout the values have no size or meaning for the callers.
    if ((status != 0 && status != 3) || !outcome.cube.started()) {
        std::string text = errors.str();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        throw SensitivityError(what + ": the run stopped (exit status " + std::to_string(status) + ")" +
                               (text.empty() ? std::string() : ":\n" + text));
    }
}

// Works line by line: the two lines "tarven: a" and "tarven: b" become "a" and "b", with no
// newline after the last. Used where a refusal is quoted inside another message.
std::string without_program_name(const std::string& text) {
    std::istringstream in(text);
    std::string result;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("tarven: ", 0) == 0) line.erase(0, 8);
        result += (result.empty() ? "" : "\n") + line;
    }
    return result;
}

// The text of x with n significant digits, in fixed notation without superfluous zeros.
std::string significant_text(double x, int n, int* exponent = nullptr) {
    char buffer[64];
    // The precision counts the digits after the point, hence n - 1. For x = 0.01234 and n = 3 the
    // buffer holds 1.23e-02 and the exponent is -2. It is read from the rounded text, so 9.99 at n
    // = 2 gives 1.0e+01 and exponent 1, not 0.
    std::snprintf(buffer, sizeof buffer, "%.*e", n - 1, x);
    if (exponent) {
        const char* e = std::strchr(buffer, 'e');
        *exponent = e ? std::atoi(e + 1) : 0;
    }
    return canonical_decimal(buffer).value_or("");
}

constexpr int max_digits = 8;  // beyond single precision's 7 significant digits

// The finest decimal a real field `width` wide holds at the magnitude of x (x != 0), or 0 when no
// text of that magnitude fits.
double field_resolution(double x, int width) {
    // Digits that are not zero, so that no trailing zero makes a text shorter than its digits.
    const double probe = x * 1.0123456789;
    // The largest n whose text fits decides. For x = 0.25 the probe is about 0.25309; if three
    // digits are the most that fit, the exponent is -1 and the result is 10^(-1 - 3 + 1) = 0.001,
    // the place of the last digit written.
    for (int n = max_digits; n >= 1; --n) {
        int exponent = 0;
        const std::string text = significant_text(probe, n, &exponent);
        if (!text.empty() && real_field_text(text, width)) return std::pow(10.0, exponent - n + 1);
    }
    return 0.0;
}

// Narrowing to float first gives the shortest text that reads back as the same float, so
// 0.30000000000000004 is written as 0.3. Values that are not finite give an empty text.
std::string float_text(double v) {
    if (!std::isfinite(v)) return "";
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v));
    return std::string(buffer, r.ptr);
}

// A text that does not begin with a number yields 0, which the step and move code would then
// handle as a true zero.
double decimal_value(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The fields of quantity j in the deck: START, STOP, STEP or the value-table values, with their
// widths, and the implied decimals of its START field.
struct QuantityFields {
    // A width of 0 means that no such field was found in the deck. The decimals set the size of
    // the step for a value of 0, which has no magnitude to scale.
    QuantityValue value;
    int start_width = 0, stop_width = 0, step_width = 0, table_width = 0;
    int decimals = 0;
};

QuantityFields fields_of(const EditableDeck& deck, int j) {
    QuantityFields q;
    q.value = deck.value(j);
    // The value-table width and decimals are the starting point; the loop below replaces the
    // decimals by those of the START field, except for a quantity given as a table, whose values
    // are not written there.
    q.table_width = value_table_field.last - value_table_field.first + 1;
    q.decimals = value_table_field.decimals;
    for (const FileRead& f : deck.reading().files) {
        for (const auto& [line, fields] : f.fields) {
            for (const FieldRead& field : fields) {
                if (field.name.variable != j) continue;
                const int width = field.last - field.first + 1;
                if (field.name.part == "start") {
                    q.start_width = width;
                    // A negative count of decimals is taken as 0, which makes the unit of the
                    // field 1.
                    if (q.value.kind != QuantityValue::Kind::table) q.decimals = std::max(field.decimals, 0);
                } else if (field.name.part == "stop") {
                    q.stop_width = width;
                } else if (field.name.part == "step") {
                    q.step_width = width;
                }
            }
        }
    }
    return q;
}

// The values of quantity j per combination, from the cube's coordinate of j, or (a quantity the
// cube holds no coordinate of) its first value in the deck.
std::vector<std::string> combination_values(const CubeLayout& layout, int j, const EditableDeck& deck,
                                            const std::string& key) {
    const std::size_t n = static_cast<std::size_t>(layout.combinations);
    for (const CubeCoordinate& c : layout.coordinates) {
        if (c.variable != j) continue;
        // A coordinate under another name does not list the quantity's own values, so there would
        // be no x to difference against.
        if (c.name != key) {
            throw SensitivityError(key + ": its values are the rows of a permittivity table (" + c.name +
                                   "), which its perturbation does not change");
        }
        // A negative dimension marks a quantity that the sweep does not vary: its one text serves
        // all combinations.
        if (c.dimension < 0) return std::vector<std::string>(n, c.texts.front());
        // The last sweep dimension varies fastest, so inner is how many combinations pass before
        // this one advances. With sizes 2, 3, 4 and c.dimension 1, inner is 4, and p = 17 gives
        // (17 / 4) % 3 = 1, the second text.
        std::size_t inner = 1;
        for (std::size_t d = static_cast<std::size_t>(c.dimension) + 1; d < layout.sweep_dimensions; ++d) {
            inner *= layout.dimensions[d].size;
        }
        const std::size_t size = layout.dimensions[static_cast<std::size_t>(c.dimension)].size;
        std::vector<std::string> values(n);
        for (std::size_t p = 0; p < n; ++p) values[p] = c.texts[(p / inner) % size];
        return values;
    }
    const QuantityValue v = deck.value(j);
    return std::vector<std::string>(n, v.kind == QuantityValue::Kind::table ? v.values.front() : v.start);
}

// The default stands for k = 2, so k must be one of the entries of offsets.
std::string offset_name(int k) {
    switch (k) {
        case -2: return "x (1 - 2h)";
        case -1: return "x (1 - h)";
        case 1: return "x (1 + h)";
        default: return "x (1 + 2h)";
    }
}

// The deck with every value of quantity j moved by k steps: x (1 + k h), a value 0 to k a.
EditableDeck perturbed_deck(const fs::path& deck_dir, int j, const std::string& key, const QuantityFields& q,
                            double h, double a, int k) {
    // Read afresh for each variant, so that one move is never applied on top of another.
    EditableDeck deck = EditableDeck::read(deck_dir);
    // A value of 0.2 with h = 0.01 and k = -2 goes to 0.196. Zero cannot be scaled, so it moves to
    // k * a instead, unless scale_only is set: a STEP of 0 must stay 0.
    const auto moved = [&](const std::string& text, int width, bool scale_only) {
        const double x = decimal_value(text);
        const double target = x == 0.0 ? (scale_only ? 0.0 : k * a) : x * (1.0 + k * h);
        const std::string written = target == 0.0 ? "0" : field_decimal_for(target, width);
        if (written.empty()) {
            throw SensitivityError(key + ": " + text + " moved to " + offset_name(k) +
                                   " cannot be written in its " + std::to_string(width) + " columns");
        }
        return written;
    };
    QuantityValue v = q.value;
    switch (v.kind) {
        case QuantityValue::Kind::single:
            // START and STOP are set to the same text and STEP to 0, so the quantity remains a
            // single value.
            v.start = v.stop = moved(v.start, q.start_width, false);
            v.step = "0";
            break;
        case QuantityValue::Kind::table:
            for (std::string& value : v.values) value = moved(value, q.table_width, false);
            break;
        case QuantityValue::Kind::range: {
            // Counted from the original texts. The moved range must give the same count, or its
            // combinations would no longer pair with those of the base run.
            const int count = range_value_count(q.value.start, q.value.stop, q.value.step);
            v.start = moved(q.value.start, q.start_width, false);
            v.step = moved(q.value.step, q.step_width, true);
            v.stop = moved(q.value.stop, q.stop_width, false);
            // The rounding of the fields may move the last value across STOP: STOP a quarter step
            // beyond the last value keeps the number of values.
            if (range_value_count(v.start, v.stop, v.step) != count) {
                // This also happens when START is 0, which moves by k * a while STEP scales. For 0
                // to 20 by 10 with h = 0.01, a = 0.01 and k = 1, the last value is 0.01 + 2 * 10.1
                // = 20.21, past the moved STOP of 20.2; the new STOP aims at 20.21 + 2.525 =
                // 22.735, still short of a fourth value.
                const double last = decimal_value(v.start) + (count - 1) * decimal_value(v.step);
                v.stop = field_decimal_for(last + 0.25 * decimal_value(v.step), q.stop_width);
                if (v.stop.empty() || range_value_count(v.start, v.stop, v.step) != count) {
                    throw SensitivityError(key + ": the range " + q.value.start + " to " + q.value.stop +
                                           " by " + q.value.step + " moved to " + offset_name(k) +
                                           " does not keep its " + std::to_string(count) + " values");
                }
            }
            break;
        }
    }
    try {
        deck.set_value(j, v);
    } catch (const DeckError& e) {
        throw SensitivityError(key + ": its values moved to " + offset_name(k) +
                               " with h = " + float_text(h) + " cannot be written: " + e.what());
    }
    // A moved value can be writable and still be refused by a run, for instance outside a
    // permitted range. Asking here reports it before time is spent on running the variants.
    const DeckCheck check = deck.check();
    if (!check.refusal.empty()) {
        throw SensitivityError(key + ": its values moved to " + offset_name(k) +
                               " with h = " + float_text(h) + " are refused by a run:\n" +
                               without_program_name(check.refusal));
    }
    return deck;
}

// Compares only the sweep dimensions, by size and name. Their labels are left out on purpose of
// the comparison, since the perturbed quantity's own values differ between the runs.
bool same_sweep(const CubeLayout& a, const CubeLayout& b) {
    if (a.combinations != b.combinations || a.sweep_dimensions != b.sweep_dimensions) return false;
    for (std::size_t d = 0; d < a.sweep_dimensions; ++d) {
        if (a.dimensions[d].size != b.dimensions[d].size || a.dimensions[d].name != b.dimensions[d].name)
            return false;
    }
    return true;
}

}  // namespace

InProcessRun run_deck_in_process(const EditableDeck& deck, const fs::path& dir, int threads,
                                 std::size_t cache_mb, const std::string& what) {
    SensitivityOptions options;
    options.threads = threads;
    options.cache_mb = cache_mb;
    RunOutcome outcome;
    run_in_process(deck, dir, options, what, outcome);
    // The layout is copied and the values, the large part, are moved out of the local outcome.
    return {outcome.cube.layout(), std::move(outcome.cube.values()), outcome.diagnostics};
}

// Gives 0 when the deck has no START field for the quantity.
int start_field_width(const EditableDeck& deck, int j) { return fields_of(deck, j).start_width; }

std::string field_decimal_for(double x, int width) {
    if (x == 0.0) return real_field_text("0", width) ? "0" : "";
    // Digits are dropped from the right until the text fits, so the first hit is the closest value
    // the field can hold. An empty result means that not even one digit fits, and perturbed_deck
    // reports it as an error.
    for (int n = max_digits; n >= 1; --n) {
        const std::string text = significant_text(x, n);
        if (!text.empty() && real_field_text(text, width)) return text;
    }
    return "";
}

double relative_step_for(const std::vector<std::string>& values, const std::vector<int>& widths,
                         double wanted) {
    double h = wanted;
    for (std::size_t i = 0; i < values.size() && i < widths.size(); ++i) {
        const double x = decimal_value(values[i]);
        if (x == 0.0) continue;
        // A step must span at least minimum_step_units units of the last digit, or rounding would
        // swamp it. A value of 0.25 with a resolution of 0.001 needs h of at least
        // minimum_step_units * 0.004. The largest need among the values wins, as one h serves them
        // all.
        const double u = field_resolution(x, widths[i]);
        h = std::max(h, minimum_step_units * u / std::abs(x));
    }
    return h;
}

namespace {

// The quantities asked for, each once, known and present in the deck, with their steps in (0, 0.2].
std::vector<int> asked_variables(const SensitivityOptions& options, const EditableDeck& deck) {
    std::vector<int> variables;
    std::set<std::string> seen;
    for (const std::string& key : options.quantities) {
        const int j = variable_of_key(key);
        if (j == 0) {
            throw SensitivityError(
                "unknown quantity \"" + key +
                "\": the keys are the snake_case names of docs/python.md (soil_moisture, ...)");
        }
        if (!seen.insert(key).second) throw SensitivityError(key + ": given twice");
        // The last variable number is refused here, before any run.
        if (j == variable_count) {
            throw SensitivityError(
                key + ": it takes the real parts of a permittivity table, which it cannot scale");
        }
        if (!deck.present(j)) throw SensitivityError(deck.absence(j));
        variables.push_back(j);
    }
    // Steps are matched against the keys collected above, so this loop has to come second.
    for (const auto& [key, step] : options.steps) {
        if (!seen.count(key))
            throw SensitivityError(key + ": a step is given for a quantity that is not asked for");
        // Written as a negated condition so that NaN is refused too.
        if (!(step > 0.0 && step <= 0.2)) {
            throw SensitivityError(key + ": the relative step must lie in (0, 0.2], not " + float_text(step));
        }
    }
    return variables;
}

// The run at the deck's own values: its layout, sigma0, warnings and varying inputs.
void run_base_point(const EditableDeck& deck, const std::filesystem::path& dir,
                    const SensitivityOptions& options, SensitivityResult& result) {
    RunOutcome base;
    run_in_process(deck, dir, options, "the deck at its own values", base);
    result.layout = base.cube.layout();
    // Moved out only after the layout has been copied; base is not used for its values again.
    result.sigma0_db = std::move(base.cube.values());
    // Only this run's warnings are kept; perturbed_runs drops the diagnostics of its variants.
    std::istringstream in(base.diagnostics);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("tarven: warning: ", 0) == 0) result.warnings.push_back(line);
    }
    for (const CubeCoordinate& c : result.layout.coordinates) {
        if (c.dimension >= 0) result.varying_variables.push_back(c.variable);
    }
    // Sorted before the column names are made, so that both lists run in parallel, in order of
    // variable number.
    std::sort(result.varying_variables.begin(), result.varying_variables.end());
    for (const int j : result.varying_variables) {
        result.varying_columns.push_back(csv_column_name(j, deck.records().config));
    }
}

// The relative step of quantity `key`: the one asked for (or 1 %), never below what its fields
// can write, and at most 20 %.
double quantity_step(const QuantityFields& q, const std::string& key, const SensitivityOptions& options) {
    std::vector<std::string> values;
    std::vector<int> widths;
    if (q.value.kind == QuantityValue::Kind::table) {
        values = q.value.values;
        widths.assign(values.size(), q.table_width);
    } else {
        values = {q.value.start};
        widths = {q.start_width};
        // STOP and STEP are rewritten as well, so they also limit the step: a narrow STEP field
        // can raise h for the whole range.
        if (q.value.kind == QuantityValue::Kind::range) {
            values.insert(values.end(), {q.value.stop, q.value.step});
            widths.insert(widths.end(), {q.stop_width, q.step_width});
        }
    }
    const auto asked = options.steps.find(key);
    const double step = relative_step_for(
        values, widths, asked == options.steps.end() ? default_relative_step : asked->second);
    // The fields can push the step above the 0.2 that asked_variables allows for a requested one,
    // so the limit is tested again here.
    if (step > 0.2) {
        throw SensitivityError(key +
                               ": its fields cannot write a change of its values below 20 % (relative step " +
                               float_text(step) + ")");
    }
    return step;
}

// The runs of the four perturbed decks of quantity s: per run, the values written at each
// combination (x) and sigma0 (f). Every variant is written and checked before the first run.
void perturbed_runs(const SensitivityOptions& options, const CubeLayout& layout, const QuantityFields& q,
                    const QuantitySensitivity& s, const std::filesystem::path& scratch,
                    std::vector<std::vector<double>>& x, std::vector<std::vector<float>>& f) {
    const int j = s.variable;
    const std::string& key = s.key;
    std::vector<EditableDeck> variants;
    for (const int k : offsets) {
        try {
            variants.push_back(perturbed_deck(options.deck_dir, j, key, q, s.relative_step, s.zero_step, k));
        } catch (const DeckError& e) {
            throw SensitivityError(key + ": at " + offset_name(k) + ": " + e.what());
        }
    }
    // x and f are filled in the order of offsets, so indices 0 to 3 mean -2, -1, 1 and 2 steps;
    // extrapolate relies on this.
    for (std::size_t v = 0; v < variants.size(); ++v) {
        RunOutcome outcome;
        run_in_process(variants[v], scratch / (key + "_" + std::to_string(v)), options,
                       key + " at " + offset_name(offsets[v]), outcome);
        if (!same_sweep(outcome.cube.layout(), layout)) {
            throw SensitivityError(key + ": at " + offset_name(offsets[v]) +
                                   " the sweep has other dimensions than at its own values");
        }
        std::vector<double> xs;
        // Read back from the variant's own run, so x holds the values after rounding to the field
        // and any shift of a range that starts at 0.
        for (const std::string& text : combination_values(outcome.cube.layout(), j, variants[v], key)) {
            xs.push_back(decimal_value(text));
        }
        x.push_back(std::move(xs));
        f.push_back(std::move(outcome.cube.values()));
    }
}

// The central differences at both steps and their step-halving extrapolation, per combination,
// term and polarisation, from the runs at x (1 - 2h), x (1 - h), x (1 + h), x (1 + 2h).
void extrapolate(const std::vector<std::vector<double>>& x, const std::vector<std::vector<float>>& f,
                 std::size_t combinations, QuantitySensitivity& s) {
    s.derivative.assign(combinations * sigma0_values, nan);
    s.error.assign(combinations * sigma0_values, nan);
    s.derivative_per_percent.assign(combinations * sigma0_values, nan);
    for (std::size_t c = 0; c < combinations; ++c) {
        const double value = decimal_value(s.value_text[c]);
        // The distances between the inner and the outer pair, about 2 h x and 4 h x. Half the
        // inner one is reported as the step.
        const double step1 = x[2][c] - x[1][c], step2 = x[3][c] - x[0][c];
        s.value.push_back(value);
        s.step.push_back(step1 / 2);
        // The outer pair must lie further apart than the inner one: this keeps r2 above 1, so the
        // division by r2 - 1 below cannot be by zero.
        if (!(step1 > 0.0 && step2 > step1)) {
            throw SensitivityError(s.key + ": the values written at combination " + std::to_string(c + 1) +
                                   " do not step apart (" + float_text(x[0][c]) + ", " + float_text(x[1][c]) +
                                   ", " + float_text(x[2][c]) + ", " + float_text(x[3][c]) + ")");
        }
        // The step-halving extrapolation with the ratio of the steps written (2 up to their rounding).
        const double r2 = (step2 / step1) * (step2 / step1);
        for (std::size_t i = 0; i < sigma0_values; ++i) {
            const std::size_t at = c * sigma0_values + i;
            const double fm2 = f[0][at], fm1 = f[1][at], fp1 = f[2][at], fp2 = f[3][at];
            // One missing run value leaves just this term and polarisation at NaN; the others of
            // the combination are still computed.
            if (!std::isfinite(fm2) || !std::isfinite(fm1) || !std::isfinite(fp1) || !std::isfinite(fp2))
                continue;
            // For f = x^3 at x = 1 with h = 0.1, d1 = 0.602 / 0.2 = 3.01 and d2 = 1.216 / 0.4 =
            // 3.04. With r2 = 4 the derivative is (12.04 - 3.04) / 3 = 3, the exact slope, and the
            // error is 0.03, the gap between the two differences.
            const double d1 = (fp1 - fm1) / step1, d2 = (fp2 - fm2) / step2;
            s.derivative[at] = (r2 * d1 - d2) / (r2 - 1.0);
            s.error[at] = std::abs(d1 - d2);
            // One percent of the value times the slope: a slope of 3 at a value of 2 gives 0.06 dB
            // per percent.
            s.derivative_per_percent[at] = s.derivative[at] * value / 100.0;
        }
    }
}

}  // namespace

SensitivityResult sensitivity(const SensitivityOptions& options) {
    if (options.quantities.empty()) throw SensitivityError("no quantities given");
    // The lambda lets the deck be initialised in one place while a DeckError from reading it
    // leaves as a SensitivityError.
    EditableDeck deck = [&] {
        try {
            return EditableDeck::read(options.deck_dir);
        } catch (const DeckError& e) {
            throw SensitivityError(e.what());
        }
    }();
    // Bad keys and steps are refused before the scratch directory is made and the base run is paid
    // for.
    const std::vector<int> variables = asked_variables(options, deck);
    const RunScratch scratch;
    SensitivityResult result;
    run_base_point(deck, scratch.dir() / "base", options, result);
    const CubeLayout& layout = result.layout;
    for (const int j : variables) {
        const QuantityFields q = fields_of(deck, j);
        QuantitySensitivity s;
        s.key = quantity_name(j).key;
        s.variable = j;
        s.units = quantity_name(j).units;
        // The order matters from here on: perturbed_runs needs the key and both steps, and
        // extrapolate needs value_text.
        s.relative_step = quantity_step(q, s.key, options);
        // With two implied decimals a value of 0 moves in steps of minimum_step_units * 0.01.
        s.zero_step = minimum_step_units * std::pow(10.0, -q.decimals);
        // Taken from the base layout, which also refuses a permittivity-table quantity before its
        // four runs start.
        s.value_text = combination_values(layout, j, deck, s.key);
        std::vector<std::vector<double>> x;
        std::vector<std::vector<float>> f;
        perturbed_runs(options, layout, q, s, scratch.dir(), x, f);
        extrapolate(x, f, static_cast<std::size_t>(layout.combinations), s);
        result.quantities.push_back(std::move(s));
    }
    return result;
}

std::string sensitivity_csv(const SensitivityResult& result) {
    const CubeLayout& layout = result.layout;
    std::string text = "combination";
    for (const std::string& column : result.varying_columns) text += "," + column;
    text +=
        ",quantity,term,polarization,sigma0_db,derivative_db_per_unit,error_db_per_unit,"
        "derivative_db_per_percent,value,step\r\n";
    // The varying inputs' texts per combination, as results.csv writes them.
    const std::size_t combinations = static_cast<std::size_t>(layout.combinations);
    // Each text carries its leading comma, so with no varying input it stays empty and the row
    // still lines up with the header.
    std::vector<std::string> inputs(combinations);
    for (const int j : result.varying_variables) {
        for (const CubeCoordinate& c : layout.coordinates) {
            if (c.variable != j || c.dimension < 0) continue;
            // The same index arithmetic as in combination_values, with the last sweep dimension
            // fastest.
            std::size_t inner = 1;
            for (std::size_t d = static_cast<std::size_t>(c.dimension) + 1; d < layout.sweep_dimensions;
                 ++d) {
                inner *= layout.dimensions[d].size;
            }
            const std::size_t size = layout.dimensions[static_cast<std::size_t>(c.dimension)].size;
            for (std::size_t p = 0; p < combinations; ++p) inputs[p] += "," + c.texts[(p / inner) % size];
        }
    }
    std::vector<std::string> terms;
    for (const CubeDimension& d : layout.dimensions) {
        if (d.name == "term") terms = d.labels;
    }
    // vv, hh, hv, vh: received then transmitted, at index received * 2 + transmitted (v 0, h 1).
    const std::pair<const char*, std::size_t> polarizations[] = {{"vv", 0}, {"hh", 3}, {"hv", 2}, {"vh", 1}};
    for (std::size_t c = 0; c < combinations; ++c) {
        for (const QuantitySensitivity& q : result.quantities) {
            // The value and step are the same for all terms and polarisations of a combination, so
            // the end of the row is built once.
            const std::string tail = "," + q.value_text[c] + "," + float_text(q.step[c]) + "\r\n";
            for (std::size_t t = 0; t < terms.size(); ++t) {
                for (const auto& [name, offset] : polarizations) {
                    // Four values per term: hv of the second term lies at 1 * 4 + 2 = 6 within its
                    // combination. The combination is printed counting from 1.
                    const std::size_t at = c * sigma0_values + t * 4 + offset;
                    text += std::to_string(c + 1) + inputs[c] + "," + q.key + "," + terms[t] + "," + name +
                            "," + float_text(result.sigma0_db[at]) + "," + float_text(q.derivative[at]) +
                            "," + float_text(q.error[at]) + "," + float_text(q.derivative_per_percent[at]) +
                            tail;
                }
            }
        }
    }
    return text;
}

void write_sensitivity_csv(const SensitivityResult& result, const fs::path& file) {
    // The suffix is appended to the full file name, which keeps the partial file in the same
    // directory, so the rename need not cross file systems.
    const fs::path partial = fs::path(file).concat(".partial");
    {
        OutputFileStream csv(partial, WriteMode::truncate);
        csv << sensitivity_csv(result);
        // Closed before the state is tested, so that a failure in flushing the last data is seen.
        // On an error the function throws before the rename, and a file already under the final
        // name stays as it was.
        csv.close();
        if (!csv)
            throw SensitivityError("cannot write " + partial.string() + ": " +
                                   write_failure_text(csv.error()));
    }
    fs::rename(partial, file);
}

}  // namespace tarven
