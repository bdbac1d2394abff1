// tarven._core.retrieve: the look-up-table retrieval of the command line, into a directory.
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "studies/retrieval_study.hpp"

namespace py = pybind11;

namespace tarven::python {

void bind_retrieval(py::module_& m) {
    m.def(
        "retrieve",
        [](const std::string& table, const std::string& observed_text, const std::string& source,
           double noise_db, const std::string& output_dir, const std::string& refine_deck, int threads) {
            py::gil_scoped_release released;
            try {
                retrieve_into(table, observed_text, source, noise_db, output_dir, refine_deck, threads);
            } catch (const std::invalid_argument& e) {
                throw py::value_error(e.what());
            }
        },
        py::arg("table"), py::arg("observed_text"), py::arg("source"), py::arg("noise_db"),
        py::arg("output_dir"), py::arg("refine_deck") = "", py::arg("threads") = 0,
        "Retrieves the observations (CSV text) from the table (results.nc or its directory) and writes "
        "retrieval.csv and retrieval.nc into output_dir.");
}

}  // namespace tarven::python
