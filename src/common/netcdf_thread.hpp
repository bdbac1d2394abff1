#pragma once
// The HDF5 library under netCDF-4 prints its error stack on standard error for a missing
// attribute that netCDF only probes for, in any thread but the one that first opened a file;
// each thread that calls netCDF silences it first.
#include <H5Epublic.h>

namespace tarven {

inline void silence_hdf5_errors() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

}  // namespace tarven
