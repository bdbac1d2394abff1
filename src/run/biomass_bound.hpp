#pragma once
// The stand's biomass over a whole sweep, before its first combination: a run whose CSV rows or
// cube hold the biomass stops where a part of it lies beyond single precision, and a deck whose
// sweep reaches such a combination is refused before any output file is opened, by --check as by
// the run.
#include "output/output_files.hpp"
#include "records/records.hpp"
#include "sweep/start_loop.hpp"

namespace tarven {

// Whether a run in `formats` forms the stand's biomass: its CSV rows and its cube (formed without
// the fixed-format files too) hold it.
inline bool forms_biomass(const OutputFormats& formats) {
    return formats.csv || formats.netcdf || !formats.fixed;
}

// Stops, as forming the rows of that combination would, when the biomass of a combination from
// the one `records` holds (start_loop has run, `cycle` as it left it) to the end of the sweep
// lies beyond single precision. Every part grows with the magnitude of each quantity it is formed
// from, so the parts at the largest values the sweep gives them bound those of every
// combination; only where they do not fit is the sweep walked (without computing) to the
// combination that does not.
void refuse_biomass_beyond_precision(const Records& records, const CycleSwitches& cycle);

}  // namespace tarven
