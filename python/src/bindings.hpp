#pragma once
// The parts of the compiled core of the Python module, each binding one room of the program.
#include <pybind11/pybind11.h>

namespace tarven::python {

// tarven.Deck and tarven.check: a deck's quantities and switches by name, read and written.
void bind_deck(pybind11::module_& m);

// tarven.run: a run in this process, its results as arrays.
void bind_run(pybind11::module_& m);

}  // namespace tarven::python
