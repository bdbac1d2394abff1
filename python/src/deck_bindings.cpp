#include "bindings.hpp"

namespace tarven::python {

void bind_deck(pybind11::module_&) {}

}  // namespace tarven::python
