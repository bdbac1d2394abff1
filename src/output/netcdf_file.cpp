#include "output/netcdf_file.hpp"

#include <netcdf.h>

#include <cmath>
#include <system_error>

#include "common/netcdf_thread.hpp"
#include "common/sha256.hpp"
#include "common/stop.hpp"
#include "output/partial_file.hpp"

namespace tarven {

namespace {

// Deflate level of every variable: level 1 takes most of what compression gains on these
// tables at a fraction of the time of the higher levels.

void put_text(int ncid, int varid, const char* name, const std::string& text) {
    if (text.empty()) return;
    const int status = nc_put_att_text(ncid, varid, name, text.size(), text.c_str());
    if (status != NC_NOERR)
        stop_with_diagnostic(std::string("cannot write attribute ") + name + ": " + nc_strerror(status));
}

void put_cf_names(int ncid, int varid, const std::string& long_name, const std::string& units,
                  const std::string& standard_name) {
    put_text(ncid, varid, "long_name", long_name);
    put_text(ncid, varid, "units", units);
    put_text(ncid, varid, "standard_name", standard_name);
}

// The coordinates attribute of every result variable: the quantities that are not dimensions.
std::string coordinates_attribute(const CubeLayout& layout) {
    std::string names;
    for (const CubeCoordinate& c : layout.coordinates) {
        const bool names_its_dimension =
            c.dimension >= 0 && layout.dimensions[static_cast<std::size_t>(c.dimension)].name == c.name;
        if (!names_its_dimension) names += (names.empty() ? "" : " ") + c.name;
    }
    return names;
}

// What the parts of the file take in HDF5 beside their values and the text of their attributes
// and labels, at most (measured with netCDF 4.9 over HDF5 1.10, with a margin): the file's own
// header and each dimension's; a quantity's header; a label variable's; a result variable's
// header (its fill value, filters and the headers of its attributes) and, when chunked, its chunk
// index: a B-tree node and the references to its dimensions, which grow with its rank, then
// under 64 bytes a chunk.
constexpr long long file_header_bytes = 4096, dimension_bytes = 512;
constexpr long long coordinate_header_bytes = 768, label_variable_bytes = 1024, result_header_bytes = 768;
constexpr long long chunk_index_bytes(long long rank) { return 1280 + 900 * rank; }
constexpr long long chunk_entry_bytes = 64;

long long attribute_bytes(const std::string& long_name, const std::string& units,
                          const std::string& standard_name) {
    return static_cast<long long>(long_name.size() + units.size() + standard_name.size());
}

}  // namespace

// Covers a file that neither finish nor keep_partial closed: held entries are not written, and the
// status is ignored because a destructor should not throw.
NetcdfFile::~NetcdfFile() {
    if (ncid_ >= 0) nc_close(ncid_);
}

std::filesystem::path NetcdfFile::partial_path() const {
    return output_dir_ / (std::string(results_nc) + partial_suffix);
}

// Closes the file and resets ncid_ before stopping, so that neither close_file nor the destructor
// touches the handle again.
void NetcdfFile::fail(const std::string& what, int status) {
    const std::string reason = nc_strerror(status);
    if (ncid_ >= 0) {
        nc_close(ncid_);
        ncid_ = -1;
    }
    stop_with_diagnostic("failed writing " + partial_path().string() + ": " + what + ": " + reason);
}

void NetcdfFile::begin(const CubeLayout& layout) {
    silence_hdf5_errors();
    layout_ = &layout;
    // Created anew, never through a link in its place: the name is removed, then taken exclusively.
    std::error_code ignored;
    std::filesystem::remove(partial_path(), ignored);
    int status = nc_create(partial_path().c_str(), NC_NETCDF4 | NC_NOCLOBBER, &ncid_);
    if (status != NC_NOERR) {
        ncid_ = -1;
        fail("cannot create it", status);
    }
    const auto check = [&](int s, const std::string& what) {
        if (s != NC_NOERR) fail(what, s);
    };
    std::vector<int> dimension_ids;
    for (const CubeDimension& d : layout.dimensions) {
        int id = 0;
        check(nc_def_dim(ncid_, d.name.c_str(), d.size, &id), "dimension " + d.name);
        dimension_ids.push_back(id);
    }
    // The labels of the result dimensions, as strings.
    for (std::size_t k = layout.sweep_dimensions; k < layout.dimensions.size(); ++k) {
        const CubeDimension& d = layout.dimensions[k];
        if (d.labels.empty()) continue;
        int id = 0;
        check(nc_def_var(ncid_, d.name.c_str(), NC_STRING, 1, &dimension_ids[k], &id), "variable " + d.name);
        std::vector<const char*> labels;
        for (const std::string& l : d.labels) labels.push_back(l.c_str());
        check(nc_put_var_string(ncid_, id, labels.data()), "variable " + d.name);
    }
    // The quantities: along their dimension, or a single value.
    for (const CubeCoordinate& c : layout.coordinates) {
        int id = 0;
        const bool along = c.dimension >= 0;
        check(nc_def_var(ncid_, c.name.c_str(), NC_DOUBLE, along ? 1 : 0,
                         along ? &dimension_ids[static_cast<std::size_t>(c.dimension)] : nullptr, &id),
              "variable " + c.name);
        put_cf_names(ncid_, id, c.long_name, c.units, c.standard_name);
        check(nc_put_var_double(ncid_, id, c.values.data()), "variable " + c.name);
    }
    const std::string coordinates = coordinates_attribute(layout);
    // The results, chunked a family at a time (cube_chunk).
    family_size_ = layout.sweep_dimensions == 0 ? 1 : layout.dimensions[layout.sweep_dimensions - 1].size;
    variable_ids_.clear();
    for (const CubeVariable& v : layout.variables) {
        std::vector<int> dims(dimension_ids.begin(),
                              dimension_ids.begin() + static_cast<long>(layout.sweep_dimensions));
        for (const int d : v.dimensions) dims.push_back(dimension_ids[static_cast<std::size_t>(d)]);
        int id = 0;
        check(nc_def_var(ncid_, v.name.c_str(), NC_FLOAT, static_cast<int>(dims.size()), dims.data(), &id),
              "variable " + v.name);
        if (std::vector<std::size_t> chunk = cube_chunk(layout, v); !chunk.empty()) {
            check(nc_def_var_chunking(ncid_, id, NC_CHUNKED, chunk.data()), "variable " + v.name);
            check(nc_def_var_deflate(ncid_, id, 1, 1, cube_deflate_level), "variable " + v.name);
        }
        const float fill = NC_FILL_FLOAT;
        check(nc_def_var_fill(ncid_, id, 0, &fill), "variable " + v.name);
        put_cf_names(ncid_, id, v.long_name, v.units, v.standard_name);
        put_text(ncid_, id, "comment", v.comment);
        put_text(ncid_, id, "coordinates", coordinates);
        variable_ids_.push_back(id);
    }
    for (const auto& [name, text] : layout.attributes) put_text(ncid_, NC_GLOBAL, name.c_str(), text);
    check(nc_enddef(ncid_), "its definitions");
    held_.clear();
    held_.reserve(family_size_);
}

// Entries must arrive with consecutive positions inside a family, because write_held stores them
// as one block from the first position. The quotient is the family number: with families of 20,
// position 39 belongs to family 1 and 40 to family 2, so 40 first flushes whatever is held, even
// an incomplete family.
void NetcdfFile::add(const CubeEntry& entry) {
    if (!held_.empty() && entry.position / static_cast<long long>(family_size_) !=
                              held_.front().position / static_cast<long long>(family_size_)) {
        write_held();
    }
    held_.push_back(entry);
    if (held_.size() == family_size_) write_held();
}

void NetcdfFile::write_held() {
    if (held_.empty() || ncid_ < 0) return;
    silence_hdf5_errors();  // the writer may be another thread at each family
    const CubeLayout& layout = *layout_;
    // The held combinations are consecutive within one family: one hyperslab per variable.
    std::vector<std::size_t> start(layout.sweep_dimensions, 0), count(layout.sweep_dimensions, 1);
    long long position = held_.front().position;
    // Splits the position into indices, last dimension fastest: for 3 x 20, position 47 gives 47 %
    // 20 = 7 and then 47 / 20 = 2, so start is {2, 7}.
    for (std::size_t d = layout.sweep_dimensions; d-- > 0;) {
        const auto size = static_cast<long long>(layout.dimensions[d].size);
        start[d] = static_cast<std::size_t>(position % size);
        position /= size;
    }
    // May be less than the family size, when a family starts late or ends early.
    if (!count.empty()) count.back() = held_.size();
    std::vector<float> slab;
    for (std::size_t k = 0; k < layout.variables.size(); ++k) {
        const CubeVariable& v = layout.variables[k];
        std::vector<std::size_t> s = start, c = count;
        for (const int d : v.dimensions) {
            s.push_back(0);
            c.push_back(layout.dimensions[static_cast<std::size_t>(d)].size);
        }
        slab.clear();
        // Entries outside and their values inside match the file's order, where result dimensions
        // vary fastest; v.count must therefore equal the product of the variable's result
        // dimensions.
        for (const CubeEntry& e : held_) {
            for (std::size_t i = 0; i < v.count; ++i) {
                const float value = e.values[v.offset + i];
                // NaN becomes the fill value, so it reads as missing; infinities are stored as
                // they are.
                slab.push_back(std::isnan(value) ? NC_FILL_FLOAT : value);
            }
        }
        if (const int status = nc_put_vara_float(ncid_, variable_ids_[k], s.data(), c.data(), slab.data());
            status != NC_NOERR) {
            fail("variable " + v.name, status);
        }
    }
    held_.clear();
}

// Held entries go out before the close, and the digest is taken after it, when the library has
// flushed everything to disk. ncid_ is reset before the status check, so a failed close is not
// repeated.
void NetcdfFile::close_file() {
    if (ncid_ < 0) return;
    silence_hdf5_errors();
    write_held();
    const int status = nc_close(ncid_);
    ncid_ = -1;
    if (status != NC_NOERR)
        stop_with_diagnostic("failed writing " + partial_path().string() + ": " + nc_strerror(status));
    if (const auto d = digest_of_file(partial_path().string())) {
        size_ = d->size;
        digest_ = d->digest.hex();
    }
}

std::string NetcdfFile::finish() {
    if (ncid_ < 0) return {};
    close_file();
    std::error_code error;
    std::filesystem::rename(partial_path(), final_path(), error);
    if (error) return error.message();
    published_ = true;
    return {};
}

// Held entries are still written and the digest is still taken, but the file keeps its partial
// name and published_ is not set.
void NetcdfFile::keep_partial() {
    try {
        close_file();
    } catch (const Stop&) {
        // The run is ending already; the partial file is as the library left it.
    }
}

long long NetcdfFile::estimated_bytes(const CubeLayout& layout) {
    long long bytes = file_header_bytes;
    for (const auto& [name, text] : layout.attributes)
        bytes += static_cast<long long>(name.size() + text.size());
    for (const CubeDimension& d : layout.dimensions) {
        bytes += dimension_bytes;
        if (d.labels.empty()) continue;
        bytes += label_variable_bytes;
        for (const std::string& label : d.labels) bytes += static_cast<long long>(label.size());
    }
    for (const CubeCoordinate& c : layout.coordinates) {
        bytes += coordinate_header_bytes + attribute_bytes(c.long_name, c.units, c.standard_name) +
                 static_cast<long long>(c.values.size()) * 8;
    }
    const long long families =
        layout.sweep_dimensions == 0
            ? 1
            : layout.combinations /
                  static_cast<long long>(layout.dimensions[layout.sweep_dimensions - 1].size);
    const long long coordinates = static_cast<long long>(coordinates_attribute(layout).size());
    for (const CubeVariable& v : layout.variables) {
        bytes += result_header_bytes + attribute_bytes(v.long_name, v.units, v.standard_name) +
                 static_cast<long long>(v.comment.size()) + coordinates;
        const long long rank = static_cast<long long>(layout.sweep_dimensions + v.dimensions.size());
        if (rank > 0) bytes += chunk_index_bytes(rank) + chunk_entry_bytes * families;
    }
    // The values uncompressed.
    return bytes + layout.combinations * static_cast<long long>(layout.values_per_combination) * 4;
}

}  // namespace tarven
