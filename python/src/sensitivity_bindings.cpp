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
#include "driver/sensitivity.hpp"

namespace py = pybind11;

namespace tarven::python {

namespace {

// `values` (combinations x per_combination) as an array of the sweep's shape followed by `tail`;
// the array owns a vector moved out of `values`.
template <typename T>
py::array array_of(std::vector<T>&& values, const CubeLayout& layout, const std::vector<py::ssize_t>& tail) {
    std::vector<py::ssize_t> shape;
    for (std::size_t d = 0; d < layout.sweep_dimensions; ++d) {
        shape.push_back(static_cast<py::ssize_t>(layout.dimensions[d].size));
    }
    shape.insert(shape.end(), tail.begin(), tail.end());
    auto* owned = new std::vector<T>(std::move(values));
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>(shape, owned->data(), owner);
}

// The base point as the plain objects of tarven.run's cube, with sigma0_db its only variable.
py::dict base_cube(SensitivityResult& r) {
    const CubeLayout& layout = r.layout;
    const std::vector<std::string> kept = {"term", "polarization_received", "polarization_transmitted"};
    py::list dimensions;
    std::vector<std::string> sweep;
    for (std::size_t d = 0; d < layout.dimensions.size(); ++d) {
        const CubeDimension& dim = layout.dimensions[d];
        const bool is_sweep = d < layout.sweep_dimensions;
        if (!is_sweep && std::find(kept.begin(), kept.end(), dim.name) == kept.end()) continue;
        if (is_sweep) sweep.push_back(dim.name);
        py::dict item;
        item["name"] = dim.name;
        item["size"] = dim.size;
        item["labels"] = dim.labels;
        item["level"] = dim.level;
        item["sweep"] = is_sweep;
        dimensions.append(item);
    }
    py::list coordinates;
    for (const CubeCoordinate& c : layout.coordinates) {
        py::dict item;
        item["name"] = c.name;
        item["dimension"] = c.dimension < 0
                                ? py::object(py::none())
                                : py::object(py::str(layout.dimensions[static_cast<std::size_t>(c.dimension)].name));
        item["values"] = c.values;
        item["texts"] = c.texts;
        item["attrs"] = attributes(c.long_name, c.units, c.standard_name);
        coordinates.append(item);
    }
    const auto v = std::find_if(layout.variables.begin(), layout.variables.end(),
                                [](const CubeVariable& x) { return x.name == "sigma0_db"; });
    std::vector<std::string> dims = sweep;
    dims.insert(dims.end(), kept.begin(), kept.end());
    py::dict variable;
    variable["name"] = v->name;
    variable["dims"] = dims;
    variable["attrs"] = attributes(v->long_name, v->units, v->standard_name);
    variable["data"] = array_of(std::move(r.sigma0_db), layout, {8, 2, 2});
    py::list variables;
    variables.append(variable);
    py::dict attrs;
    for (const auto& [name, text] : layout.attributes) attrs[py::str(name)] = text;
    py::dict cube;
    cube["dimensions"] = dimensions;
    cube["coordinates"] = coordinates;
    cube["variables"] = variables;
    cube["attrs"] = attrs;
    return cube;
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
    m.def("sensitivity", &sensitivity, py::arg("deck_dir"), py::arg("quantities"),
          py::arg("steps") = std::map<std::string, double>{}, py::arg("threads") = 0, py::arg("cache_mb") = 256,
          "Derivatives of sigma0_db with respect to the quantities: a dict of the base cube and, per quantity, "
          "the arrays of its value, step, derivative, error and derivative per percent.");
}

}  // namespace tarven::python
