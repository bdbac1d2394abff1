#include "bindings.hpp"

PYBIND11_MODULE(_core, m) {
    m.doc() = "The compiled core of tarven: deck access and in-process runs";
    tarven::python::bind_deck(m);
    tarven::python::bind_run(m);
    tarven::python::bind_retrieval(m);
    tarven::python::bind_sensitivity(m);
}
