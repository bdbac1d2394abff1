#pragma once
// The parts of the compiled core of the Python module, each binding one room of the program.
#include <pybind11/pybind11.h>

#include <string>

namespace tarven::python {

// The CF attributes of a variable of the cube that it has.
inline pybind11::dict attributes(const std::string& long_name, const std::string& units,
                                 const std::string& standard_name) {
    pybind11::dict a;
    if (!long_name.empty()) a["long_name"] = long_name;
    if (!units.empty()) a["units"] = units;
    if (!standard_name.empty()) a["standard_name"] = standard_name;
    return a;
}

// tarven.Deck and tarven.check: a deck's quantities and switches by name, read and written.
void bind_deck(pybind11::module_& m);

// tarven.run: a run in this process, its results as arrays.
void bind_run(pybind11::module_& m);

// tarven.sensitivity: derivatives of sigma0 in dB with respect to named quantities.
void bind_sensitivity(pybind11::module_& m);

// tarven.retrieve: estimates from a look-up table for measured sigma0.
void bind_retrieval(pybind11::module_& m);

}  // namespace tarven::python
