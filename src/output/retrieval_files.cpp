/*
 * Turns a list of retrievals into two files holding the same observations, a CSV text and a netCDF
 * dataset. For the netCDF file the retrievals are first transposed into named columns with one
 * number per observation, and these are then defined as variables and filled, with three string
 * variables beside them. A small owner of the netCDF handle turns each failing status into an
 * exception and closes the file when one passes through. Both files are completed under partial
 * names before the first rename, so the order write, close, rename has to be kept.
 */
#include "output/retrieval_files.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "common/netcdf_thread.hpp"
#include "common/output_file.hpp"
#include "output/partial_file.hpp"

namespace tarven {

namespace {

// Serves both as the value the columns hold where a retrieval has no number and as the fill value
// declared for each numeric variable; the two must stay equal for readers to mask these entries.
constexpr double missing = 9.969209968386869e36;  // NC_FILL_DOUBLE

// A numeric variable of retrieval.nc: one value per observation.
struct Column {
    std::string name, long_name, units;
    // In the order of the retrievals, so index i belongs to observation i in every column.
    std::vector<double> values;
};

// The numeric variables of the retrievals, in file order: the fit, the estimates of every
// quantity (and the biomass), the minima, and the refinement where there is one.
std::vector<Column> retrieval_columns(const std::vector<Retrieval>& retrievals) {
    // The union of the quantity names in order of first appearance: retrievals with {a, b} and {b,
    // c} give a, b, c, and the first then holds the missing value in the columns of c.
    std::vector<std::string> names;
    for (const Retrieval& r : retrievals) {
        for (const QuantityEstimate& q : r.quantities) {
            if (std::find(names.begin(), names.end(), q.name) == names.end()) names.push_back(q.name);
        }
    }
    const bool biomass = std::any_of(retrievals.begin(), retrievals.end(),
                                     [](const Retrieval& r) { return r.biomass.has_value(); });
    std::vector<Column> columns;
    // Calls `value_of` for all retrievals before it returns, so the lambdas passed below may
    // capture loop variables and parameters by reference.
    const auto column = [&](const std::string& name, const std::string& long_name, const std::string& units,
                            const auto& value_of) {
        Column c{name, long_name, units, {}};
        for (const Retrieval& r : retrievals) c.values.push_back(value_of(r));
        columns.push_back(std::move(c));
    };
    column("channels", "number of measurements", "1",
           [](const Retrieval& r) { return static_cast<double>(r.channels); });
    // A chi-squared that is infinite or NaN is stored as missing.
    column("chi2", "chi-squared of the best-fitting table entry", "1",
           [](const Retrieval& r) { return std::isfinite(r.chi2) ? r.chi2 : missing; });
    column("degrees_of_freedom", "measurements less retrieved dimensions", "1",
           [](const Retrieval& r) { return static_cast<double>(r.degrees_of_freedom); });
    column("chi2_per_dof", "chi-squared per degree of freedom", "1",
           [](const Retrieval& r) { return r.chi2_per_dof ? *r.chi2_per_dof : missing; });
    // `find` gives a pointer into the retrieval, or null where that retrieval lacks the estimate;
    // null becomes the missing value in all three columns.
    const auto estimate_columns = [&](const std::string& name, const std::string& units, const auto& find) {
        column(name + "_best", name + " of the best-fitting table entry", units, [&](const Retrieval& r) {
            const auto* q = find(r);
            return q ? q->best : missing;
        });
        column(name + "_mean", "posterior mean of " + name, units, [&](const Retrieval& r) {
            const auto* q = find(r);
            return q ? q->mean : missing;
        });
        column(name + "_sd", "posterior standard deviation of " + name, units, [&](const Retrieval& r) {
            const auto* q = find(r);
            return q ? q->sd : missing;
        });
    };
    for (const std::string& n : names) {
        // The empty units make the writer leave out the units attribute for these columns.
        estimate_columns(n, "", [&](const Retrieval& r) -> const QuantityEstimate* {
            const auto q = std::find_if(r.quantities.begin(), r.quantities.end(),
                                        [&](const QuantityEstimate& e) { return e.name == n; });
            return q == r.quantities.end() ? nullptr : &*q;
        });
    }
    if (biomass) {
        estimate_columns("biomass", "t ha-1", [](const Retrieval& r) -> const QuantityEstimate* {
            return r.biomass ? &*r.biomass : nullptr;
        });
    }
    column("minima", "separated minima of the cost near the lowest", "1",
           [](const Retrieval& r) { return static_cast<double>(r.minima); });
    column("not_determined",
           "1 where these data do not determine the answer: several minima, fewer measurements than "
           "unknowns or an undetermined quantity",
           "1", [](const Retrieval& r) { return r.not_determined ? 1.0 : 0.0; });
    // The first non-empty list of refined names decides which refinement columns exist and in what
    // order.
    std::vector<std::string> refined;
    for (const Retrieval& r : retrievals) {
        if (r.refined && refined.empty()) refined = r.refined->names;
    }
    const auto refined_value = [&](const Retrieval& r, std::size_t k, bool error) {
        // Values are looked up by position, so a refinement counts only if its names equal
        // `refined` in the same order. With `refined` = {a, b}, one that holds {b, a} gives
        // missing here, as its value 0 would otherwise land under a.
        if (!r.refined || r.refined->names != refined) return missing;
        const double v = error ? r.refined->standard_error[k] : r.refined->value[k];
        return std::isfinite(v) ? v : missing;
    };
    for (std::size_t k = 0; k < refined.size(); ++k) {
        column(refined[k] + "_refined", refined[k] + " refined by least squares with the forward model", "",
               [&](const Retrieval& r) { return refined_value(r, k, false); });
        column(refined[k] + "_refined_se", "standard error of " + refined[k] + "_refined", "",
               [&](const Retrieval& r) { return refined_value(r, k, true); });
    }
    // These two belong to the refinement as a whole, so they need no match of names.
    if (!refined.empty()) {
        column("refined_chi2", "chi-squared of the refined answer", "1",
               [](const Retrieval& r) { return r.refined ? r.refined->chi2 : missing; });
        column("refined_evaluations", "runs of the deck the refinement took", "1", [](const Retrieval& r) {
            return r.refined ? static_cast<double>(r.refined->evaluations) : missing;
        });
    }
    // Only pairs with a < b, as a correlation is symmetric and 1 with itself: three names x, y, z
    // give the columns x_y, x_z and y_z.
    for (std::size_t a = 0; a < refined.size(); ++a) {
        for (std::size_t b = a + 1; b < refined.size(); ++b) {
            column("correlation_" + refined[a] + "_" + refined[b],
                   "correlation of the refined " + refined[a] + " and " + refined[b], "1",
                   [&](const Retrieval& r) {
                       if (!r.refined || r.refined->names != refined) return missing;
                       const double v = r.refined->correlation[a][b];
                       return std::isfinite(v) ? v : missing;
                   });
        }
    }
    return columns;
}

// Owns one open netCDF file; `id_` is -1 whenever there is nothing left to close.
class NetcdfWriter {
public:
    explicit NetcdfWriter(const std::string& path) : path_(path) {
        silence_hdf5_errors();
        // Created anew, never through a link in its place: the name is removed, then taken exclusively.
        std::error_code ignored;
        // An error here can be ignored because NC_NOCLOBBER makes the creation below fail if the
        // name still exists.
        std::filesystem::remove(path, ignored);
        check(nc_create(path.c_str(), NC_NETCDF4 | NC_NOCLOBBER, &id_), "cannot create it");
    }
    // Reached with an open file only when an exception skipped `close()`; the status is dropped,
    // since a destructor must not throw.
    ~NetcdfWriter() {
        if (id_ >= 0) nc_close(id_);
    }
    // A copy would close the same handle a second time.
    NetcdfWriter(const NetcdfWriter&) = delete;
    NetcdfWriter& operator=(const NetcdfWriter&) = delete;
    void check(int status, const std::string& what) {
        if (status != NC_NOERR)
            throw std::runtime_error("failed writing " + path_ + ": " + what + ": " + nc_strerror(status));
    }
    int id() const { return id_; }
    // `v` is a variable's id or NC_GLOBAL; an empty value writes no attribute at all.
    void text(int v, const char* name, const std::string& value) {
        if (!value.empty()) check(nc_put_att_text(id_, v, name, value.size(), value.c_str()), name);
    }
    void close() {
        const int id = id_;
        // Cleared before the status is checked, so that the destructor does not close the file
        // again if `check` throws.
        id_ = -1;
        check(nc_close(id), "closing it");
    }

private:
    std::string path_;
    int id_ = -1;
};

void write_retrievals_netcdf(const std::vector<Retrieval>& retrievals, const std::string& path) {
    NetcdfWriter nc(path);
    int dim = 0;
    // For an empty list the length 0 equals NC_UNLIMITED, so the dimension is then an unlimited
    // one with no entries.
    nc.check(nc_def_dim(nc.id(), "observation", retrievals.size(), &dim), "dimension observation");
    const std::vector<Column> columns = retrieval_columns(retrievals);
    // Runs parallel to `columns`: ids[k] is the variable that receives columns[k] after the
    // definitions end.
    std::vector<int> ids;
    for (const Column& c : columns) {
        int v = 0;
        nc.check(nc_def_var(nc.id(), c.name.c_str(), NC_DOUBLE, 1, &dim, &v), c.name);
        // The 0 keeps filling switched on, with `missing` as the fill value; this has to come
        // before any data is written to the variable.
        nc.check(nc_def_var_fill(nc.id(), v, 0, &missing), c.name);
        nc.text(v, "long_name", c.long_name);
        nc.text(v, "units", c.units);
        ids.push_back(v);
    }
    int id_var = 0, trade_var = 0, undetermined_var = 0;
    nc.check(nc_def_var(nc.id(), "observation", NC_STRING, 1, &dim, &id_var), "observation");
    nc.check(nc_def_var(nc.id(), "trade_off", NC_STRING, 1, &dim, &trade_var), "trade_off");
    nc.text(trade_var, "long_name",
            "the quantities that trade off where there are several minima or fewer measurements than "
            "unknowns");
    nc.check(nc_def_var(nc.id(), "undetermined_quantities", NC_STRING, 1, &dim, &undetermined_var),
             "undetermined_quantities");
    nc.text(undetermined_var, "long_name",
            "the quantities whose posterior standard deviation exceeds half their prior one over the "
            "table, separated by spaces");
    nc.text(NC_GLOBAL, "Conventions", "CF-1.8");
    nc.text(NC_GLOBAL, "title", "Look-up-table retrieval");
    nc.check(nc_enddef(nc.id()), "its definitions");
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (!columns[k].values.empty())
            nc.check(nc_put_var_double(nc.id(), ids[k], columns[k].values.data()), columns[k].name);
    }
    // These pointers borrow the strings inside `retrievals`, which must stay unchanged until the
    // writes below are done.
    std::vector<const char*> id_texts, trade_texts, undetermined_texts;
    for (const Retrieval& r : retrievals) {
        id_texts.push_back(r.id.c_str());
        trade_texts.push_back(r.trade_off.c_str());
        undetermined_texts.push_back(r.undetermined_quantities.c_str());
    }
    if (!retrievals.empty()) {
        nc.check(nc_put_var_string(nc.id(), id_var, id_texts.data()), "observation");
        nc.check(nc_put_var_string(nc.id(), trade_var, trade_texts.data()), "trade_off");
        nc.check(nc_put_var_string(nc.id(), undetermined_var, undetermined_texts.data()),
                 "undetermined_quantities");
    }
    // Closed explicitly because data may reach the disk only now; a failure throws here, before
    // the caller renames the file.
    nc.close();
}

// Renames a whole file into place; the system's reason when it cannot.
void put_in_place(const std::filesystem::path& partial, const std::filesystem::path& file) {
    std::error_code failed;
    // Replaces an existing file of that name; both paths lie in the same directory, so no copy
    // between file systems is involved.
    std::filesystem::rename(partial, file, failed);
    if (failed) throw std::runtime_error("cannot put " + partial.string() + " in place: " + failed.message());
}

}  // namespace

void write_retrieval_files(const std::vector<Retrieval>& retrievals, const std::filesystem::path& dir) {
    const std::filesystem::path csv_partial = dir / (std::string(retrieval_csv) + partial_suffix);
    const std::filesystem::path nc_partial = dir / (std::string(retrieval_nc) + partial_suffix);
    {
        OutputFileStream csv(csv_partial, WriteMode::truncate);
        csv << retrievals_csv(retrievals);
        // Closed before the test, so that an error in writing out the last buffered text is seen
        // too.
        csv.close();
        if (!csv)
            throw std::runtime_error("failed writing " + csv_partial.string() + ": " +
                                     write_failure_text(csv.error()));
    }
    try {
        write_retrievals_netcdf(retrievals, nc_partial.string());
    } catch (...) {
        // By now unwinding has destroyed the writer and so closed its file; both partial files go,
        // and errors in removing them must not hide the original exception.
        std::error_code ignored;
        std::filesystem::remove(csv_partial, ignored);
        std::filesystem::remove(nc_partial, ignored);
        throw;
    }
    put_in_place(csv_partial, dir / retrieval_csv);
    put_in_place(nc_partial, dir / retrieval_nc);
}

}  // namespace tarven
