// tarven._core.run: a run of a deck in this process, with the results kept as arrays of the cube
// (one buffer per result variable, handed to numpy without a copy).
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "common/version.hpp"
#include "cube_objects.hpp"
#include "output/result_cube.hpp"
#include "run/run.hpp"

namespace py = pybind11;

namespace tarven::python {

namespace {

// The cube of a run in memory: every combination's values at its place.
class CubeArrays : public CubeSink {
public:
    void begin(const CubeLayout& layout) override {
        layout_ = layout;
        buffers_.clear();
        try {
            for (const CubeVariable& v : layout_.variables) {
                buffers_.push_back(std::make_unique<std::vector<float>>(
                    static_cast<std::size_t>(layout_.combinations) * v.count,
                    std::numeric_limits<float>::quiet_NaN()));
            }
        } catch (const std::bad_alloc&) {
            buffers_.clear();
            const double bytes = static_cast<double>(layout_.combinations) *
                                 static_cast<double>(layout_.values_per_combination) * sizeof(float);
            throw std::runtime_error(
                "out of memory for the results of " + std::to_string(layout_.combinations) +
                " combinations (" + std::to_string(static_cast<long long>(bytes / 1e6)) +
                " MB); write them to results.nc instead: output_dir=..., formats=(\"netcdf\",), "
                "in_memory=False");
        }
        started_ = true;
    }
    void add(const CubeEntry& entry) override {
        for (std::size_t k = 0; k < layout_.variables.size(); ++k) {
            const CubeVariable& v = layout_.variables[k];
            std::memcpy(buffers_[k]->data() + static_cast<std::size_t>(entry.position) * v.count,
                        entry.values.data() + v.offset, v.count * sizeof(float));
        }
    }
    bool started() const { return started_; }
    const CubeLayout& layout() const { return layout_; }
    // The buffer of variable k as a numpy array of the variable's shape, which then owns it.
    py::array take(std::size_t k) {
        std::vector<py::ssize_t> tail;
        for (const int d : layout_.variables[k].dimensions) {
            tail.push_back(static_cast<py::ssize_t>(layout_.dimensions[static_cast<std::size_t>(d)].size));
        }
        return owning_array(std::move(buffers_[k]), sweep_shape(layout_, tail));
    }

private:
    CubeLayout layout_;
    std::vector<std::unique_ptr<std::vector<float>>> buffers_;
    bool started_ = false;
};

// The cube as plain Python objects, which the package turns into an xarray Dataset.
py::dict cube_objects(CubeArrays& cube) {
    const CubeLayout& layout = cube.layout();
    py::list variables;
    for (std::size_t k = 0; k < layout.variables.size(); ++k) {
        const CubeVariable& v = layout.variables[k];
        py::dict item;
        item["name"] = v.name;
        item["dims"] = variable_dimensions(layout, v);
        item["chunks"] = cube_chunk(layout, v);
        py::dict attrs = attributes(v.long_name, v.units, v.standard_name);
        if (!v.comment.empty()) attrs["comment"] = v.comment;
        item["attrs"] = attrs;
        item["data"] = cube.take(k);
        variables.append(item);
    }
    return python::cube_objects(layout, variables, [](const CubeDimension&) { return true; });
}

// A run of the deck in `deck_dir` into `output_dir` (which must exist), in the formats chosen,
// the GIL released while it computes. Returns the exit status, standard error's text, the cube
// (None when the run wrote no combination) and whether the deck itself was refused.
py::tuple run(const std::string& deck_dir, const std::string& output_dir, int threads, bool fixed, bool csv,
              bool netcdf, const std::optional<py::function>& progress, std::size_t cache_mb,
              bool in_memory) {
    RunOptions options;
    options.paths.deck_dir = deck_dir;
    options.paths.output_dir = output_dir;
    options.threads = threads;
    options.progress = false;
    options.formats = {fixed, csv, netcdf};
    options.cache_mb = cache_mb;
    CubeArrays cube;
    if (in_memory) options.cube = &cube;
    // An exception of the progress callable (KeyboardInterrupt among them) stops the run and is
    // raised again once the run has ended.
    std::exception_ptr progress_failure;
    if (progress) {
        options.on_progress = [&](long long done, long long total) {
            py::gil_scoped_acquire gil;
            try {
                (*progress)(done, total);
            } catch (py::error_already_set&) {
                progress_failure = std::current_exception();
                throw std::runtime_error("the progress callable raised an exception");
            }
        };
    }
    std::ostringstream out, errors;
    bool deck_refused = false;
    options.deck_refused = &deck_refused;
    int status = 0;
    {
        py::gil_scoped_release released;
        status = tarven::run(options, out, errors);
    }
    if (progress_failure) std::rethrow_exception(progress_failure);
    py::object result = py::none();
    if (cube.started()) result = cube_objects(cube);
    return py::make_tuple(status, errors.str(), result, deck_refused);
}

}  // namespace

void bind_run(py::module_& m) {
    m.attr("version") = program_version;
    m.def("run", &run, py::arg("deck_dir"), py::arg("output_dir"), py::arg("threads") = 0,
          py::arg("fixed") = false, py::arg("csv") = false, py::arg("netcdf") = false,
          py::arg("progress") = py::none(), py::arg("cache_mb") = 256, py::arg("in_memory") = true,
          "Runs the deck in deck_dir into output_dir; returns (status, standard error, cube or None).");
}

}  // namespace tarven::python
