#include "cube_objects.hpp"

#include <pybind11/stl.h>

#include "bindings.hpp"

namespace py = pybind11;

namespace tarven::python {

std::vector<py::ssize_t> sweep_shape(const CubeLayout& layout, const std::vector<py::ssize_t>& tail) {
    std::vector<py::ssize_t> shape;
    for (std::size_t d = 0; d < layout.sweep_dimensions; ++d) {
        shape.push_back(static_cast<py::ssize_t>(layout.dimensions[d].size));
    }
    shape.insert(shape.end(), tail.begin(), tail.end());
    return shape;
}

std::vector<std::string> variable_dimensions(const CubeLayout& layout, const CubeVariable& v) {
    std::vector<std::string> dims;
    for (std::size_t d = 0; d < layout.sweep_dimensions; ++d) dims.push_back(layout.dimensions[d].name);
    for (const int d : v.dimensions) dims.push_back(layout.dimensions[static_cast<std::size_t>(d)].name);
    return dims;
}

py::dict cube_objects(const CubeLayout& layout, py::list variables,
                      const std::function<bool(const CubeDimension&)>& keep) {
    py::list dimensions;
    for (std::size_t d = 0; d < layout.dimensions.size(); ++d) {
        const CubeDimension& dim = layout.dimensions[d];
        const bool sweep = d < layout.sweep_dimensions;
        if (!sweep && !keep(dim)) continue;
        py::dict item;
        item["name"] = dim.name;
        item["size"] = dim.size;
        item["labels"] = dim.labels;
        item["level"] = dim.level;
        item["sweep"] = sweep;
        dimensions.append(item);
    }
    py::list coordinates;
    for (const CubeCoordinate& c : layout.coordinates) {
        py::dict item;
        item["name"] = c.name;
        item["dimension"] =
            c.dimension < 0
                ? py::object(py::none())
                : py::object(py::str(layout.dimensions[static_cast<std::size_t>(c.dimension)].name));
        item["values"] = c.values;
        item["texts"] = c.texts;
        item["attrs"] = attributes(c.long_name, c.units, c.standard_name);
        coordinates.append(item);
    }
    py::dict attrs;
    for (const auto& [name, text] : layout.attributes) attrs[py::str(name)] = text;
    py::dict result;
    result["dimensions"] = dimensions;
    result["coordinates"] = coordinates;
    result["variables"] = variables;
    result["deflate_level"] = cube_deflate_level;
    result["attrs"] = attrs;
    return result;
}

}  // namespace tarven::python
