#include "bindings.hpp"

#include "common/version.hpp"

namespace tarven::python {

void bind_run(pybind11::module_& m) { m.attr("version") = program_version; }

}  // namespace tarven::python
