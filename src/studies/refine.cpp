/*
 * Refines a table retrieval by damped least squares (Levenberg-Marquardt), running the forward
 * model directly instead of interpolating the table. Each trial vector is written into a copy of
 * the deck, run, and turned into one residual per measured channel; the residuals and their finite
 * differences give the next step. Parameters share one index k throughout, the order of the
 * retrieval's free dimensions. Evaluating residuals also rounds the parameter vector to what the
 * deck fields can hold, so steps and results refer to values the model really saw.
 */
#include "studies/refine.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "deck/deck_edit.hpp"
#include "input/quantity_names.hpp"
#include "studies/sensitivity.hpp"

namespace tarven {

namespace {

using Matrix = std::vector<std::vector<double>>;

// The inverse of a small symmetric positive definite matrix by elimination with partial pivoting
// (each pivot row scaled to 1, its column cleared above and below); false when it is singular.
bool invert(Matrix a, Matrix& inverse) {
    const std::size_t n = a.size();
    inverse.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) inverse[i][i] = 1.0;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r) {
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        }
        // Written as a negated comparison so that a NaN pivot also counts as singular.
        if (!(std::abs(a[pivot][c]) > 1e-300)) return false;
        std::swap(a[c], a[pivot]);
        std::swap(inverse[c], inverse[pivot]);
        // Copied first, because the loop overwrites a[c][c] with 1 at k = c; f below is copied for
        // the same reason.
        const double d = a[c][c];
        for (std::size_t k = 0; k < n; ++k) {
            a[c][k] /= d;
            inverse[c][k] /= d;
        }
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (std::size_t k = 0; k < n; ++k) {
                a[r][k] -= f * a[c][k];
                inverse[r][k] -= f * inverse[c][k];
            }
        }
    }
    return true;
}

// The forward model at the observation's measurements: the deck with the free quantities at
// single values, run once for every geometry the measurements fix.
class ForwardModel {
public:
    // Keeps references to the table and the observation, so both must outlive the model; the paths
    // are copied. Throws if a free dimension is not a deck quantity.
    ForwardModel(const LookupTable& table, const Observation& observation, const Retrieval& retrieval,
                 const std::filesystem::path& deck_dir, const std::filesystem::path& scratch, int threads)
        : table_(table),
          observation_(observation),
          deck_dir_(deck_dir),
          scratch_(scratch),
          threads_(threads) {
        for (const std::size_t d : retrieval.free_dimensions) {
            const std::string& key = table.dimensions[d].name;
            const int j = variable_of_key(key);
            if (j == 0)
                throw std::invalid_argument(key + ": not a quantity of the deck; it cannot be refined");
            variables_.push_back(j);
        }
        const EditableDeck deck = EditableDeck::read(deck_dir_);
        // The widths come from the starting deck, once, so every run rounds a quantity to the same
        // field.
        for (const int j : variables_) widths_.push_back(start_field_width(deck, j));
    }

    // The values as the deck holds them after writing `p` into its fields, and the residuals
    // (measured - model) / uncertainty there.
    std::vector<double> residuals(std::vector<double>& p) {
        // Read afresh for each run, so edits of an earlier trial never carry over.
        EditableDeck deck = EditableDeck::read(deck_dir_);
        for (std::size_t k = 0; k < variables_.size(); ++k) {
            QuantityValue v;
            v.start = v.stop = field_decimal_for(p[k], widths_[k]);
            v.step = "0";
            if (v.start.empty())
                throw std::invalid_argument(std::string(quantity_name(variables_[k]).key) + ": " +
                                            std::to_string(p[k]) + " cannot be written in its field");
            deck.set_value(variables_[k], v);
            // Hands the rounded value back to the caller, who must difference and store this one,
            // not the value asked for.
            p[k] = std::strtod(deck.value(variables_[k]).start.c_str(), nullptr);
        }
        // The counter gives each run its own scratch directory and doubles as the evaluation
        // count.
        const InProcessRun run = run_deck_in_process(deck, scratch_ / ("run_" + std::to_string(++runs_)),
                                                     threads_, 256, "the deck at the refined values");
        std::vector<double> r;
        for (const Channel& c : observation_.channels) {
            const std::size_t entry = entry_of(run.layout, c);
            const float model = run.sigma0_db[entry * sigma0_values +
                                              static_cast<std::size_t>(c.received * 2 + c.transmitted)];
            // A NaN from the model becomes a residual of 1000, adding 1e6 to the sum of squares:
            // such a point compares as very poor instead of turning the sum into NaN.
            r.push_back(std::isnan(model) ? 1e3 : (c.sigma0_db - model) / c.uncertainty_db);
        }
        return r;
    }
    int runs() const { return runs_; }

private:
    // The combination of the run at a measurement's geometry: along each of the run's sweep
    // dimensions, the value the measurement fixes in the table.
    std::size_t entry_of(const CubeLayout& layout, const Channel& c) const {
        // A sweep dimension that the measurement does not fix keeps index 0.
        std::size_t entry = 0;
        for (std::size_t d = 0; d < layout.sweep_dimensions; ++d) {
            const CubeDimension& dim = layout.dimensions[d];
            std::size_t index = 0;
            for (const auto& [td, ti] : c.fixed) {
                if (table_.dimensions[td].name != dim.name) continue;
                const double wanted = table_.dimensions[td].values.front()[ti];
                for (const CubeCoordinate& coord : layout.coordinates) {
                    if (coord.dimension != static_cast<int>(d) || coord.name != dim.name) continue;
                    for (std::size_t i = 1; i < coord.values.size(); ++i) {
                        // Nearest value, since the run's coordinate need not equal the table's
                        // exactly; a tie keeps the earlier index.
                        if (std::abs(coord.values[i] - wanted) < std::abs(coord.values[index] - wanted))
                            index = i;
                    }
                }
            }
            // Row-major position, last dimension fastest: indices 2 and 1 in sizes 3 and 4 give 2
            // * 4 + 1 = 9.
            entry = entry * dim.size + index;
        }
        return entry;
    }

    // References, not copies: see the constructor for the lifetime they need.
    const LookupTable& table_;
    const Observation& observation_;
    std::filesystem::path deck_dir_, scratch_;
    int threads_ = 0;
    std::vector<int> variables_;
    std::vector<int> widths_;
    int runs_ = 0;
};

double sum_of_squares(const std::vector<double>& r) {
    double s = 0.0;
    for (const double x : r) s += x * x;
    return s;
}

}  // namespace

// Starts at the best table node and stays within the range of each table axis. A step is kept only
// if it lowers chi2. The cost is one run for the start, one per trial and n per Jacobian.
Refinement refine(const LookupTable& table, const Observation& observation, const Retrieval& retrieval,
                  const std::filesystem::path& deck_dir, const std::filesystem::path& scratch, int threads) {
    ForwardModel model(table, observation, retrieval, deck_dir, scratch, threads);
    const std::size_t n = retrieval.free_dimensions.size();
    Refinement out;
    std::vector<double> lower(n), upper(n), p(n);
    for (std::size_t k = 0; k < n; ++k) {
        const TableDimension& d = table.dimensions[retrieval.free_dimensions[k]];
        out.names.push_back(d.name);
        lower[k] = *std::min_element(d.values.front().begin(), d.values.front().end());
        upper[k] = *std::max_element(d.values.front().begin(), d.values.front().end());
        p[k] = d.values.front()[retrieval.best_index[k]];
    }
    // Rounds p to its field values, so p is the exact base point of the differences that follow.
    std::vector<double> r = model.residuals(p);
    double chi2 = sum_of_squares(r);
    Matrix jac(r.size(), std::vector<double>(n, 0.0));
    // The Jacobian by forward differences of a hundredth of each range, away from its bound.
    const auto jacobian = [&] {
        for (std::size_t k = 0; k < n; ++k) {
            std::vector<double> q = p;
            const double h = 0.01 * (upper[k] - lower[k]);
            // With a range of 10 to 50, h is 0.4: from 30 the step goes to 30.4, but from 49.8 it
            // goes back to 49.4, as 50.2 is out of range.
            q[k] = p[k] + h <= upper[k] ? p[k] + h : p[k] - h;
            const std::vector<double> rq = model.residuals(q);
            // The step after field rounding, negative for a backward one. If rounding swallowed
            // it, or the range has no width, the column is set to zero instead of dividing by
            // zero.
            const double dq = q[k] - p[k];
            for (std::size_t i = 0; i < r.size(); ++i) jac[i][k] = dq != 0.0 ? (rq[i] - r[i]) / dq : 0.0;
        }
    };
    double lambda = 1e-3;
    jacobian();
    bool jacobian_at_p = true;
    // Repeated rejections also end the loop: from 1e-3, about eleven in a row bring lambda to 1e8.
    for (int iteration = 0; iteration < 20 && lambda < 1e8; ++iteration) {
        Matrix a(n, std::vector<double>(n, 0.0));
        std::vector<double> g(n, 0.0);
        for (std::size_t i = 0; i < r.size(); ++i) {
            for (std::size_t k = 0; k < n; ++k) {
                g[k] += jac[i][k] * r[i];
                for (std::size_t l = 0; l < n; ++l) a[k][l] += jac[i][k] * jac[i][l];
            }
        }
        Matrix damped = a, inverse;
        // Damping scales with each diagonal element, so it does not depend on the units of the
        // quantities. The floor keeps the pivot of a quantity without effect above zero.
        for (std::size_t k = 0; k < n; ++k) damped[k][k] += lambda * std::max(a[k][k], 1e-12);
        if (!invert(damped, inverse)) break;
        std::vector<double> trial(n);
        double move = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            double delta = 0.0;
            // Minus, because jac holds derivatives of the residuals and the step must reduce them.
            for (std::size_t l = 0; l < n; ++l) delta -= inverse[k][l] * g[l];
            trial[k] = std::clamp(p[k] + delta, lower[k], upper[k]);
            move = std::max(move, std::abs(trial[k] - p[k]) / (upper[k] - lower[k]));
        }
        // Rounds trial too, so the p accepted below is the point that rt belongs to.
        const std::vector<double> rt = model.residuals(trial);
        const double chi2_trial = sum_of_squares(rt);
        if (chi2_trial < chi2) {
            // Settled when the gain is negligible (below 4e-6 at chi2 = 4) or no quantity moved by
            // 1e-5 of its range.
            const bool settled = chi2 - chi2_trial < 1e-6 * std::max(1.0, chi2) || move < 1e-5;
            p = trial;
            r = rt;
            chi2 = chi2_trial;
            lambda = std::max(lambda / 10.0, 1e-9);
            // jac still belongs to the previous p. Leaving here when settled defers its n runs to
            // the one update after the loop.
            jacobian_at_p = false;
            if (settled) break;
            jacobian();
            jacobian_at_p = true;
        } else {
            // p, r and jac stay valid, so a retry costs a single run; the larger lambda shortens
            // the step and turns it towards steepest descent.
            lambda *= 10.0;
        }
    }
    // Standard errors and correlations from the Jacobian at the solution.
    if (!jacobian_at_p) jacobian();
    // Built without damping, which would make the errors too small. As the residuals are already
    // divided by their uncertainties, the inverse is the covariance itself.
    Matrix a(n, std::vector<double>(n, 0.0)), covariance;
    for (std::size_t i = 0; i < r.size(); ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t l = 0; l < n; ++l) a[k][l] += jac[i][k] * jac[i][l];
        }
    }
    out.value = p;
    out.chi2 = chi2;
    // NaN remains if the matrix is singular, as when a quantity has no effect on any channel.
    out.standard_error.assign(n, std::nan(""));
    out.correlation.assign(n, std::vector<double>(n, std::nan("")));
    if (invert(a, covariance)) {
        for (std::size_t k = 0; k < n; ++k)
            out.standard_error[k] = std::sqrt(std::max(covariance[k][k], 0.0));
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t l = 0; l < n; ++l) {
                // Variances 4 and 9 with covariance 3 give 3 / (2 * 3) = 0.5.
                out.correlation[k][l] = covariance[k][l] / (out.standard_error[k] * out.standard_error[l]);
            }
        }
    }
    out.evaluations = model.runs();
    return out;
}

}  // namespace tarven
