#pragma once
// A cube's layout as the plain Python objects the package turns into an xarray Dataset, and
// arrays that own the vectors of values they show.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/result_cube.hpp"

namespace tarven::python {

// The shape of the sweep's dimensions followed by `tail`.
std::vector<pybind11::ssize_t> sweep_shape(const CubeLayout& layout,
                                           const std::vector<pybind11::ssize_t>& tail = {});

// The names of variable v's dimensions: the sweep's, then its own.
std::vector<std::string> variable_dimensions(const CubeLayout& layout, const CubeVariable& v);

// The array of `shape` over `values`, which it owns from then on.
template <typename T>
pybind11::array owning_array(std::unique_ptr<std::vector<T>> values,
                             const std::vector<pybind11::ssize_t>& shape) {
    std::vector<T>* owned = values.release();
    pybind11::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return pybind11::array_t<T>(shape, owned->data(), owner);
}

// {"dimensions", "coordinates", "variables", "attrs"}: every sweep dimension and the result
// dimensions `keep` admits, every coordinate, the layout's attributes and the caller's variables.
pybind11::dict cube_objects(const CubeLayout& layout, pybind11::list variables,
                            const std::function<bool(const CubeDimension&)>& keep);

}  // namespace tarven::python
