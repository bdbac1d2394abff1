// tarven._core.sensitivity: the derivatives of sigma0 in dB with respect to named quantities,
// computed by the program's sensitivity (in-process runs) and handed over as numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "cube_objects.hpp"
#include "studies/sensitivity.hpp"

namespace py = pybind11;

namespace tarven::python {

namespace {

// `values` (combinations x per_combination) as an array of the sweep's shape followed by `tail`.
template <typename T>
py::array array_of(std::vector<T>&& values, const CubeLayout& layout, const std::vector<py::ssize_t>& tail) {
    return owning_array(std::make_unique<std::vector<T>>(std::move(values)), sweep_shape(layout, tail));
}

// The base point as the plain objects of tarven.run's cube, with sigma0_db its only variable.
py::dict base_cube(SensitivityResult& r) {
    const CubeLayout& layout = r.layout;
    const auto v = std::find_if(layout.variables.begin(), layout.variables.end(),
                                [](const CubeVariable& x) { return x.name == "sigma0_db"; });
    py::dict variable;
    variable["name"] = v->name;
    variable["dims"] = variable_dimensions(layout, *v);
    variable["chunks"] = cube_chunk(layout, *v);
    variable["attrs"] = attributes(v->long_name, v->units, v->standard_name);
    variable["data"] = array_of(std::move(r.sigma0_db), layout, {8, 2, 2});
    py::list variables;
    variables.append(variable);
    // Only the dimensions of sigma0_db: term and the two polarisations.
    return cube_objects(layout, variables, [&](const CubeDimension& dim) {
        const std::vector<int>& own = v->dimensions;
        return std::any_of(own.begin(), own.end(), [&](int d) {
            return layout.dimensions[static_cast<std::size_t>(d)].name == dim.name;
        });
    });
}

// Computes with the GIL released; a refusal raises ValueError with the program's text.
py::dict sensitivity(const std::string& deck_dir, const std::vector<std::string>& quantities,
                     const std::map<std::string, double>& steps, int threads, std::size_t cache_mb) {
    SensitivityOptions options;
    options.deck_dir = deck_dir;
    options.quantities = quantities;
    options.steps = steps;
    options.threads = threads;
    options.cache_mb = cache_mb;
    SensitivityResult r;
    std::string refusal;
    {
        py::gil_scoped_release released;
        try {
            r = tarven::sensitivity(options);
        } catch (const SensitivityError& e) {
            refusal = e.what();
        }
    }
    if (!refusal.empty()) throw py::value_error(refusal);
    py::list per_quantity;
    for (QuantitySensitivity& q : r.quantities) {
        py::dict item;
        item["key"] = q.key;
        item["units"] = q.units;
        item["relative_step"] = q.relative_step;
        item["zero_step"] = q.zero_step;
        item["value"] = array_of(std::move(q.value), r.layout, {});
        item["step"] = array_of(std::move(q.step), r.layout, {});
        item["derivative"] = array_of(std::move(q.derivative), r.layout, {8, 2, 2});
        item["error"] = array_of(std::move(q.error), r.layout, {8, 2, 2});
        item["derivative_per_percent"] = array_of(std::move(q.derivative_per_percent), r.layout, {8, 2, 2});
        per_quantity.append(item);
    }
    py::dict result;
    result["quantities"] = per_quantity;
    result["warnings"] = r.warnings;
    result["cube"] = base_cube(r);
    return result;
}

}  // namespace

void bind_sensitivity(py::module_& m) {
    m.def(
        "sensitivity", &sensitivity, py::arg("deck_dir"), py::arg("quantities"),
        py::arg("steps") = std::map<std::string, double>{}, py::arg("threads") = 0, py::arg("cache_mb") = 256,
        "Derivatives of sigma0_db with respect to the quantities: a dict of the base cube and, per quantity, "
        "the arrays of its value, step, derivative, error and derivative per percent.");
}

}  // namespace tarven::python
