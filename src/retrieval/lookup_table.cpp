#include "retrieval/lookup_table.hpp"

#include <netcdf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include "common/input_file.hpp"
#include "common/netcdf_thread.hpp"

namespace tarven {

namespace {

constexpr double infinite_cost = std::numeric_limits<double>::infinity();

[[noreturn]] void refuse_table(const std::string& path, const std::string& why) {
    throw std::invalid_argument(path + ": " + why);
}

// An open netCDF file, closed with the object.
class NetcdfReader {
public:
    explicit NetcdfReader(const std::string& path) : path_(path) {
        silence_hdf5_errors();
        if (const int status = nc_open(path.c_str(), NC_NOWRITE, &id_); status != NC_NOERR) {
            refuse_table(path, std::string("cannot open it: ") + nc_strerror(status));
        }
    }
    ~NetcdfReader() { nc_close(id_); }
    NetcdfReader(const NetcdfReader&) = delete;
    NetcdfReader& operator=(const NetcdfReader&) = delete;

    int id() const { return id_; }
    void check(int status, const std::string& what) const {
        if (status != NC_NOERR) refuse_table(path_, what + ": " + nc_strerror(status));
    }
    std::optional<int> variable(const std::string& name) const {
        int v = 0;
        if (nc_inq_varid(id_, name.c_str(), &v) != NC_NOERR) return std::nullopt;
        return v;
    }
    std::vector<int> dimensions_of(int v) const {
        int n = 0;
        check(nc_inq_varndims(id_, v, &n), "a variable's dimensions");
        std::vector<int> dims(static_cast<std::size_t>(n));
        if (n > 0) check(nc_inq_vardimid(id_, v, dims.data()), "a variable's dimensions");
        return dims;
    }
    std::string dimension_name(int d) const {
        char name[NC_MAX_NAME + 1] = {};
        check(nc_inq_dimname(id_, d, name), "a dimension's name");
        return name;
    }
    std::size_t dimension_size(int d) const {
        std::size_t n = 0;
        check(nc_inq_dimlen(id_, d, &n), "a dimension's length");
        return n;
    }
    // The values of a float variable, its fill value as NaN.
    std::vector<float> floats(int v, std::size_t count) const {
        std::vector<float> values(count);
        check(nc_get_var_float(id_, v, values.data()), "reading a variable");
        float fill = NC_FILL_FLOAT;
        nc_get_att_float(id_, v, "_FillValue", &fill);
        for (float& x : values) {
            if (x == fill) x = std::numeric_limits<float>::quiet_NaN();
        }
        return values;
    }
    std::vector<std::string> strings(int v, std::size_t count) const {
        std::vector<char*> texts(count, nullptr);
        check(nc_get_var_string(id_, v, texts.data()), "reading labels");
        std::vector<std::string> out(texts.begin(), texts.end());
        nc_free_string(count, texts.data());
        return out;
    }

private:
    std::string path_;
    int id_ = -1;
};

// The shortest text that reads back as v.
std::string shortest(double v) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc{} ? std::string(text, end) : std::string();
}

// The polarisation of a CSV column "sigma0_<pol>_db": (received, transmitted), received first.
std::optional<std::pair<int, int>> polarisation(const std::string& pol) {
    const auto index = [](char c) { return c == 'v' ? 0 : c == 'h' ? 1 : -1; };
    if (pol.size() != 2 || index(pol[0]) < 0 || index(pol[1]) < 0) return std::nullopt;
    return std::pair{index(pol[0]), index(pol[1])};
}

// The fields of a CSV line; `open_quote` tells whether a quoted field runs past its end.
std::vector<std::string> split_csv_line(std::string line, bool& open_quote) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    open_quote = quoted;
    return fields;
}

// The fields of line `number` of the observations, refused when a quote is not closed or their
// number is not the header's.
std::vector<std::string> observation_fields(const std::string& line, int number, std::size_t header_size,
                                            const std::string& source) {
    bool open_quote = false;
    std::vector<std::string> fields = split_csv_line(line, open_quote);
    const std::string where = source + ":" + std::to_string(number) + ": ";
    if (open_quote) throw std::invalid_argument(where + "a quoted field is not closed on its line");
    if (header_size != 0 && fields.size() != header_size) {
        throw std::invalid_argument(where + "the row has " + std::to_string(fields.size()) +
                                    " fields, the header " + std::to_string(header_size));
    }
    return fields;
}

std::string trimmed(const std::string& text) {
    const std::size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return text.substr(a, text.find_last_not_of(" \t") - a + 1);
}

// A number of the observations, or a refusal naming where it stands.
double number_at(const std::string& text, const std::string& where) {
    std::size_t used = 0;
    double v = 0.0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || !std::isfinite(v))
        throw std::invalid_argument(where + ": \"" + text + "\" is not a number");
    return v;
}

// The index of the table value nearest to v along dimension d, within a thousandth of a step.
std::size_t index_along(const TableDimension& d, double v, const std::string& where) {
    const std::vector<double>& values = d.values.front();
    std::size_t best = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (std::abs(values[i] - v) < std::abs(values[best] - v)) best = i;
    }
    double step = 0.0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double s = std::abs(values[i] - values[i - 1]);
        if (s > 0.0 && (step == 0.0 || s < step)) step = s;
    }
    const double tolerance = step > 0.0 ? 1e-3 * step : 1e-9 * std::max(1.0, std::abs(values[best]));
    if (std::abs(values[best] - v) > tolerance) {
        std::ostringstream text;
        text << where << ": " << d.name << " " << v << " is not a value of the table (nearest "
             << values[best] << ")";
        throw std::invalid_argument(text.str());
    }
    return best;
}

struct Spread {
    double mean = 0.0, sd = 0.0;
};

// The mean and standard deviation of value_at(g) over the grid points g weighted by
// weight_at(g): the sums of weight x value and of weight x squared deviation over the sum of
// the weights. The posterior and the flat prior are both this, with their own weights.
template <class WeightAt, class ValueAt>
Spread weighted_spread(std::size_t grid, const WeightAt& weight_at, const ValueAt& value_at) {
    Spread s;
    double total = 0.0;
    for (std::size_t g = 0; g < grid; ++g) {
        total += weight_at(g);
        s.mean += weight_at(g) * value_at(g);
    }
    s.mean /= total;
    for (std::size_t g = 0; g < grid; ++g)
        s.sd += weight_at(g) * (value_at(g) - s.mean) * (value_at(g) - s.mean);
    s.sd = std::sqrt(s.sd / total);
    return s;
}

// Whether value_at takes more than one value over the grid: compared exactly, since the
// rounding of a sum leaves a constant a spread of a few units in the last place.
template <class ValueAt>
bool varies(std::size_t grid, const ValueAt& value_at) {
    for (std::size_t g = 1; g < grid; ++g) {
        if (value_at(g) != value_at(0)) return true;
    }
    return false;
}

// Whether the data leave q nearly as uncertain as the table's grid alone does.
bool undetermined(const QuantityEstimate& q) {
    return q.prior_sd > 0.0 && q.sd > undetermined_sd_ratio * q.prior_sd;
}

// The names of the quantities of r (the biomass last) the data do not determine, separated by
// spaces.
std::string undetermined_names(const Retrieval& r) {
    std::string names;
    const auto add = [&](const QuantityEstimate& q) {
        if (undetermined(q)) names += (names.empty() ? "" : " ") + q.name;
    };
    for (const QuantityEstimate& q : r.quantities) add(q);
    if (r.biomass) add(*r.biomass);
    return names;
}

}  // namespace

std::size_t LookupTable::entries() const {
    std::size_t n = 1;
    for (const TableDimension& d : dimensions) n *= d.size;
    return n;
}

LookupTable read_lookup_table(const std::string& path) {
    const std::string file =
        std::filesystem::is_directory(path) ? (std::filesystem::path(path) / "results.nc").string() : path;
    // Only a regular file: a FIFO or a device would block the netCDF library or feed it forever.
    constexpr std::uintmax_t any_size = std::numeric_limits<std::uintmax_t>::max();
    if (const std::optional<std::string> why = input_file_refusal(file, any_size, "a table"))
        refuse_table(file, *why);
    const NetcdfReader nc(file);
    const std::optional<int> sigma0 = nc.variable("sigma0_db");
    if (!sigma0) refuse_table(file, "it holds no sigma0_db; a table is the results.nc of a sweep");
    LookupTable table;
    const std::vector<int> dims = nc.dimensions_of(*sigma0);
    const std::size_t sweep = dims.size() >= 3 ? dims.size() - 3 : 0;
    if (dims.size() < 3 || nc.dimension_name(dims[sweep]) != "term" ||
        nc.dimension_name(dims[sweep + 1]) != "polarization_received" ||
        nc.dimension_name(dims[sweep + 2]) != "polarization_transmitted") {
        refuse_table(file,
                     "its sigma0_db does not end in term, polarization_received, polarization_transmitted");
    }
    int variables = 0;
    nc.check(nc_inq_nvars(nc.id(), &variables), "its variables");
    for (std::size_t k = 0; k < sweep; ++k) {
        TableDimension d;
        d.name = nc.dimension_name(dims[k]);
        d.size = nc.dimension_size(dims[k]);
        // The dimension's own coordinate first, then the other quantities along it.
        std::vector<int> along;
        if (const auto own = nc.variable(d.name)) along.push_back(*own);
        for (int v = 0; v < variables; ++v) {
            nc_type type = NC_NAT;
            nc.check(nc_inq_vartype(nc.id(), v, &type), "a variable's type");
            const std::vector<int> vd = nc.dimensions_of(v);
            if (type == NC_DOUBLE && vd.size() == 1 && vd[0] == dims[k] &&
                (along.empty() || v != along.front())) {
                along.push_back(v);
            }
        }
        if (along.empty()) refuse_table(file, "its dimension " + d.name + " has no coordinate");
        for (const int v : along) {
            char name[NC_MAX_NAME + 1] = {};
            nc.check(nc_inq_varname(nc.id(), v, name), "a variable's name");
            std::vector<double> values(d.size);
            nc.check(nc_get_var_double(nc.id(), v, values.data()), std::string("reading ") + name);
            d.quantities.emplace_back(name);
            d.values.push_back(std::move(values));
        }
        table.dimensions.push_back(std::move(d));
    }
    const std::size_t entries = table.entries();
    const std::size_t terms = nc.dimension_size(dims[sweep]);
    const std::vector<std::string> labels = nc.strings(*nc.variable("term"), terms);
    const auto total = std::find(labels.begin(), labels.end(), "total");
    if (total == labels.end()) refuse_table(file, "its term has no total");
    const auto t = static_cast<std::size_t>(total - labels.begin());
    const std::vector<float> all = nc.floats(*sigma0, entries * terms * 4);
    table.total_db.resize(entries * 4);
    for (std::size_t e = 0; e < entries; ++e) {
        for (std::size_t p = 0; p < 4; ++p) table.total_db[e * 4 + p] = all[(e * terms + t) * 4 + p];
    }
    if (const auto biomass = nc.variable("biomass_total")) table.biomass = nc.floats(*biomass, entries);
    return table;
}

std::vector<Observation> read_observations(const std::string& csv_text, const std::string& source,
                                           const LookupTable& table, double default_uncertainty_db) {
    std::istringstream in(csv_text);
    std::string line;
    if (!std::getline(in, line)) throw std::invalid_argument(source + ": it is empty; it needs a header row");
    const std::vector<std::string> header = observation_fields(line, 1, 0, source);
    for (std::size_t c = 0; c < header.size(); ++c) {
        for (std::size_t d = 0; d < c; ++d) {
            if (trimmed(header[d]) == trimmed(header[c]))
                throw std::invalid_argument(source + ":1: column " + trimmed(header[c]) + " appears twice");
        }
    }
    int id_column = -1;
    std::vector<std::pair<int, std::pair<int, int>>> sigma_columns;  // column, polarisation
    std::map<std::string, int> uncertainty_columns;                  // "" or the polarisation
    std::vector<std::pair<int, std::size_t>> fixing_columns;         // column, dimension
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string name = trimmed(header[c]);
        const int column = static_cast<int>(c);
        if (name == "observation") {
            id_column = column;
        } else if (name.size() == 12 && name.rfind("sigma0_", 0) == 0 && name.substr(9) == "_db") {
            const auto pol = polarisation(name.substr(7, 2));
            if (!pol) throw std::invalid_argument(source + ":1: column " + name + ": no such polarisation");
            sigma_columns.push_back({column, *pol});
        } else if (name == "uncertainty_db") {
            uncertainty_columns[""] = column;
        } else if (name.size() == 17 && name.rfind("uncertainty_", 0) == 0 && name.substr(14) == "_db") {
            uncertainty_columns[name.substr(12, 2)] = column;
        } else {
            bool found = false;
            for (std::size_t d = 0; d < table.dimensions.size() && !found; ++d) {
                if (table.dimensions[d].name == name) {
                    fixing_columns.push_back({column, d});
                    found = true;
                }
            }
            if (!found) {
                std::string dims;
                for (const TableDimension& d : table.dimensions) dims += (dims.empty() ? "" : ", ") + d.name;
                throw std::invalid_argument(
                    source + ":1: column " + name +
                    " is not one of observation, "
                    "sigma0_<pol>_db, uncertainty_db, uncertainty_<pol>_db or a dimension "
                    "of the table (" +
                    (dims.empty() ? "none" : dims) + ")");
            }
        }
    }
    if (sigma_columns.empty()) throw std::invalid_argument(source + ":1: no sigma0_<pol>_db column");
    std::vector<Observation> observations;
    std::map<std::string, std::size_t> by_id;
    for (int number = 2; std::getline(in, line); ++number) {
        if (trimmed(line).empty() || trimmed(line) == "\r") continue;
        const std::vector<std::string> fields = observation_fields(line, number, header.size(), source);
        const auto field = [&](int column) {
            return column < static_cast<int>(fields.size())
                       ? trimmed(fields[static_cast<std::size_t>(column)])
                       : std::string();
        };
        const auto where = [&](int column) {
            return source + ":" + std::to_string(number) + ": " +
                   trimmed(header[static_cast<std::size_t>(column)]);
        };
        std::vector<std::pair<std::size_t, std::size_t>> fixed;
        for (const auto& [column, d] : fixing_columns) {
            if (field(column).empty()) continue;
            fixed.push_back({d, index_along(table.dimensions[d], number_at(field(column), where(column)),
                                            where(column))});
        }
        const std::string id = id_column >= 0 ? field(id_column) : std::to_string(number - 1);
        auto [at, added] = by_id.try_emplace(id, observations.size());
        if (added) observations.push_back({id, {}});
        Observation& o = observations[at->second];
        for (const auto& [column, pol] : sigma_columns) {
            if (field(column).empty()) continue;
            Channel c;
            c.received = pol.first;
            c.transmitted = pol.second;
            c.fixed = fixed;
            c.sigma0_db = number_at(field(column), where(column));
            const std::string name = trimmed(header[static_cast<std::size_t>(column)]).substr(7, 2);
            c.uncertainty_db = default_uncertainty_db;
            for (const std::string& key : {std::string(), name}) {
                const auto u = uncertainty_columns.find(key);
                if (u != uncertainty_columns.end() && !field(u->second).empty()) {
                    c.uncertainty_db = number_at(field(u->second), where(u->second));
                }
            }
            if (!(c.uncertainty_db > 0.0))
                throw std::invalid_argument(where(column) + ": its uncertainty must be above 0 dB");
            o.channels.push_back(std::move(c));
        }
    }
    return observations;
}

Retrieval retrieve(const LookupTable& table, const Observation& observation) {
    Retrieval r;
    r.id = observation.id;
    r.channels = observation.channels.size();
    const std::size_t n_dims = table.dimensions.size();
    // The free dimensions: those that some channel leaves to the table's entry.
    std::vector<std::size_t> free;
    for (std::size_t d = 0; d < n_dims; ++d) {
        const bool fixed_everywhere =
            !observation.channels.empty() &&
            std::all_of(observation.channels.begin(), observation.channels.end(), [&](const Channel& c) {
                return std::any_of(c.fixed.begin(), c.fixed.end(),
                                   [&](const auto& f) { return f.first == d; });
            });
        if (!fixed_everywhere) free.push_back(d);
    }
    std::vector<std::size_t> stride(n_dims, 1);
    for (std::size_t d = n_dims; d-- > 1;) stride[d - 1] = stride[d] * table.dimensions[d].size;
    std::size_t grid = 1;
    for (const std::size_t d : free) grid *= table.dimensions[d].size;
    // The free indices of every grid point, once: index_at(g, k) along free dimension k, the
    // last free dimension fastest.
    const std::size_t nf = free.size();
    std::vector<std::size_t> indices(grid * nf);
    for (std::size_t g = 0; g < grid; ++g) {
        std::size_t rest = g;
        for (std::size_t k = nf; k-- > 0;) {
            indices[g * nf + k] = rest % table.dimensions[free[k]].size;
            rest /= table.dimensions[free[k]].size;
        }
    }
    const auto index_at = [&](std::size_t g, std::size_t k) { return indices[g * nf + k]; };
    // The table entry of grid point g where a measurement fixes the dimensions `fixed`.
    const auto entry_of = [&](std::size_t g, const std::vector<std::pair<std::size_t, std::size_t>>& fixed) {
        std::size_t e = 0;
        for (std::size_t k = 0; k < nf; ++k) {
            const bool overridden =
                std::any_of(fixed.begin(), fixed.end(), [&](const auto& f) { return f.first == free[k]; });
            if (!overridden) e += index_at(g, k) * stride[free[k]];
        }
        for (const auto& [d, i] : fixed) e += i * stride[d];
        return e;
    };
    std::vector<double> cost(grid, 0.0);
    for (std::size_t g = 0; g < grid; ++g) {
        for (const Channel& c : observation.channels) {
            const float model = table.total_db[entry_of(g, c.fixed) * 4 +
                                               static_cast<std::size_t>(c.received * 2 + c.transmitted)];
            if (std::isnan(model)) {
                cost[g] = infinite_cost;
                break;
            }
            const double z = (c.sigma0_db - model) / c.uncertainty_db;
            cost[g] += z * z;
        }
    }
    const std::size_t best =
        static_cast<std::size_t>(std::min_element(cost.begin(), cost.end()) - cost.begin());
    r.chi2 = cost[best];
    r.free_dimensions = free;
    r.best_index.assign(indices.begin() + static_cast<long>(best * nf),
                        indices.begin() + static_cast<long>((best + 1) * nf));
    r.degrees_of_freedom = static_cast<int>(r.channels) - static_cast<int>(free.size());
    if (r.degrees_of_freedom > 0 && std::isfinite(r.chi2)) r.chi2_per_dof = r.chi2 / r.degrees_of_freedom;
    // The posterior weights, relative to the best entry's.
    std::vector<double> weight(grid, 0.0);
    double total = 0.0;
    for (std::size_t g = 0; g < grid; ++g) {
        weight[g] = std::isfinite(cost[g]) ? std::exp(-0.5 * (cost[g] - r.chi2)) : 0.0;
        total += weight[g];
    }
    if (!(total > 0.0)) {
        r.not_determined = true;
        return r;
    }
    const auto posterior = [&](std::size_t g) { return weight[g]; };
    const auto flat_prior = [](std::size_t) { return 1.0; };
    const auto estimate = [&](const std::string& name, const auto& value_at) {
        const Spread after = weighted_spread(grid, posterior, value_at);
        const double prior_sd = varies(grid, value_at) ? weighted_spread(grid, flat_prior, value_at).sd : 0.0;
        return QuantityEstimate{name, value_at(best), after.mean, after.sd, prior_sd};
    };
    // The values of each free dimension's first quantity, for the correlations.
    std::vector<std::vector<double>> first_values(free.size(), std::vector<double>(grid));
    for (std::size_t k = 0; k < free.size(); ++k) {
        const TableDimension& d = table.dimensions[free[k]];
        for (std::size_t q = 0; q < d.quantities.size(); ++q) {
            const auto value_at = [&](std::size_t g) { return d.values[q][index_at(g, k)]; };
            r.quantities.push_back(estimate(d.quantities[q], value_at));
        }
        for (std::size_t g = 0; g < grid; ++g) first_values[k][g] = d.values[0][index_at(g, k)];
    }
    if (!table.biomass.empty()) {
        const auto fixed = observation.channels.empty() ? std::vector<std::pair<std::size_t, std::size_t>>{}
                                                        : observation.channels.front().fixed;
        r.biomass = estimate(
            "biomass", [&](std::size_t g) { return static_cast<double>(table.biomass[entry_of(g, fixed)]); });
    }
    // Separated minima: the parts of the grid where the cost lies within minimum_depth of the
    // lowest, each holding a minimum of its own, that the grid does not connect (neighbours
    // across edges and corners) without crossing separating_ridge. A long valley is one part; a
    // second basin beyond a ridge is another.
    const auto neighbours = [&](std::size_t g) {
        std::vector<std::size_t> out;
        std::vector<int> offset(free.size(), -1);
        std::vector<std::size_t> next(free.size());
        for (;;) {
            bool inside = true, moved = false;
            for (std::size_t k = 0; k < free.size(); ++k) {
                const long long i = static_cast<long long>(index_at(g, k)) + offset[k];
                inside = inside && i >= 0 && i < static_cast<long long>(table.dimensions[free[k]].size);
                moved = moved || offset[k] != 0;
                next[k] = static_cast<std::size_t>(std::max(0LL, i));
            }
            if (inside && moved) {
                std::size_t n = 0;
                for (std::size_t k = 0; k < free.size(); ++k)
                    n = n * table.dimensions[free[k]].size + next[k];
                out.push_back(n);
            }
            std::size_t k = 0;
            while (k < free.size() && offset[k] == 1) offset[k++] = -1;
            if (k == free.size()) break;
            ++offset[k];
        }
        return out;
    };
    // The parts are joined where the grid connects them below separating_ridge: a valley the
    // grid samples too coarsely falls apart at minimum_depth but not there.
    std::vector<char> below_ridge(grid, 0), seen(grid, 0);
    for (std::size_t g = 0; g < grid; ++g) below_ridge[g] = cost[g] <= r.chi2 + separating_ridge;
    for (std::size_t g = 0; g < grid; ++g) {
        if (!below_ridge[g] || seen[g]) continue;
        bool holds_a_minimum = false;
        std::vector<std::size_t> stack{g};
        seen[g] = 1;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            holds_a_minimum = holds_a_minimum || cost[at] <= r.chi2 + minimum_depth;
            for (const std::size_t n : neighbours(at)) {
                if (below_ridge[n] && !seen[n]) {
                    seen[n] = 1;
                    stack.push_back(n);
                }
            }
        }
        r.minima += holds_a_minimum ? 1 : 0;
    }
    r.undetermined_quantities = undetermined_names(r);
    const bool several_answers = r.minima >= 2 || r.degrees_of_freedom < 0;
    r.not_determined = several_answers || !r.undetermined_quantities.empty();
    if (several_answers && free.size() >= 2) {
        // The pair of free quantities most strongly correlated in the posterior.
        double strongest = -1.0;
        for (std::size_t a = 0; a < free.size(); ++a) {
            for (std::size_t b = a + 1; b < free.size(); ++b) {
                double ma = 0, mb = 0;
                for (std::size_t g = 0; g < grid; ++g) {
                    ma += weight[g] * first_values[a][g];
                    mb += weight[g] * first_values[b][g];
                }
                ma /= total;
                mb /= total;
                double cab = 0, caa = 0, cbb = 0;
                for (std::size_t g = 0; g < grid; ++g) {
                    const double da = first_values[a][g] - ma, db = first_values[b][g] - mb;
                    cab += weight[g] * da * db;
                    caa += weight[g] * da * da;
                    cbb += weight[g] * db * db;
                }
                const double rho = caa > 0 && cbb > 0 ? std::abs(cab) / std::sqrt(caa * cbb) : 0.0;
                if (rho > strongest) {
                    strongest = rho;
                    r.trade_off = table.dimensions[free[a]].name + " and " + table.dimensions[free[b]].name;
                }
            }
        }
    } else if (several_answers && free.size() == 1) {
        r.trade_off = table.dimensions[free[0]].name;
    }
    return r;
}

std::string retrievals_csv(const std::vector<Retrieval>& retrievals) {
    // The columns of every quantity any observation retrieves, in the order first met.
    std::vector<std::string> names;
    bool biomass = false;
    for (const Retrieval& r : retrievals) {
        for (const QuantityEstimate& q : r.quantities) {
            if (std::find(names.begin(), names.end(), q.name) == names.end()) names.push_back(q.name);
        }
        biomass = biomass || r.biomass.has_value();
    }
    const auto number = [](double v) { return shortest(v); };
    std::string text = "observation,channels,chi2,degrees_of_freedom,chi2_per_dof";
    for (const std::string& n : names) text += "," + n + "_best," + n + "_mean," + n + "_sd";
    if (biomass) text += ",biomass_best_t_ha,biomass_mean_t_ha,biomass_sd_t_ha";
    text += ",minima,not_determined,trade_off";
    // The refined answers, where there are any: one set of columns for the quantities refined.
    std::vector<std::string> refined;
    for (const Retrieval& r : retrievals) {
        if (r.refined && refined.empty()) refined = r.refined->names;
    }
    for (const std::string& n : refined) text += "," + n + "_refined," + n + "_refined_se";
    if (!refined.empty()) text += ",refined_chi2,refined_evaluations";
    for (std::size_t a = 0; a < refined.size(); ++a) {
        for (std::size_t b = a + 1; b < refined.size(); ++b)
            text += ",correlation_" + refined[a] + "_" + refined[b];
    }
    text += ",undetermined_quantities\r\n";
    for (const Retrieval& r : retrievals) {
        text += r.id + "," + std::to_string(r.channels) + "," +
                (std::isfinite(r.chi2) ? number(r.chi2) : "") + "," + std::to_string(r.degrees_of_freedom) +
                "," + (r.chi2_per_dof ? number(*r.chi2_per_dof) : "");
        for (const std::string& n : names) {
            const auto q = std::find_if(r.quantities.begin(), r.quantities.end(),
                                        [&](const QuantityEstimate& e) { return e.name == n; });
            text += q == r.quantities.end()
                        ? ",,,"
                        : "," + number(q->best) + "," + number(q->mean) + "," + number(q->sd);
        }
        if (biomass) {
            text += r.biomass ? "," + number(r.biomass->best) + "," + number(r.biomass->mean) + "," +
                                    number(r.biomass->sd)
                              : ",,,";
        }
        text +=
            "," + std::to_string(r.minima) + "," + (r.not_determined ? "true" : "false") + "," + r.trade_off;
        const auto finite = [&](double v) { return std::isfinite(v) ? number(v) : std::string(); };
        for (std::size_t k = 0; k < refined.size(); ++k) {
            const bool same = r.refined && k < r.refined->names.size() && r.refined->names[k] == refined[k];
            text +=
                same ? "," + finite(r.refined->value[k]) + "," + finite(r.refined->standard_error[k]) : ",,";
        }
        if (!refined.empty()) {
            text += r.refined ? "," + finite(r.refined->chi2) + "," + std::to_string(r.refined->evaluations)
                              : ",,";
        }
        for (std::size_t a = 0; a < refined.size(); ++a) {
            for (std::size_t b = a + 1; b < refined.size(); ++b) {
                const bool same = r.refined && r.refined->names == refined;
                text += same ? "," + finite(r.refined->correlation[a][b]) : ",";
            }
        }
        text += "," + r.undetermined_quantities + "\r\n";
    }
    return text;
}

}  // namespace tarven
