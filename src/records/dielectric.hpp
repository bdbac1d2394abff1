#pragma once
#include "common/farray.hpp"
#include "common/numbers.hpp"
#include "records/constituents.hpp"

namespace tarven {

// c_dielectric elements 1..12 (eps' - j eps''); element k + 12 holds the conjugate of k.
namespace medium {
inline constexpr int water = 1, soil = 2, snow = 8;
inline constexpr int needle = row(Constituent::needle).medium, leaf = row(Constituent::leaf).medium,
                     trunk = row(Constituent::trunk).medium, br1 = row(Constituent::br1).medium,
                     br2 = row(Constituent::br2).medium, br3 = row(Constituent::br3).medium,
                     br4 = row(Constituent::br4).medium, br5 = row(Constituent::br5).medium,
                     br6 = row(Constituent::br6).medium;
inline constexpr int conjugate(int element) { return element + 12; }
}  // namespace medium

// Each element has one kind of writer for the whole run, fixed by the configuration:
// - an element whose medium takes its permittivity from a table (the snow always does) is
//   written by the table reader (its first row) and afterwards only by the sweep engine's
//   step and reset of the variable that walks through the table rows; with a ground table the
//   reader also writes the water element once;
// - every other element is written only by the permittivity stage, whose switch for a table
//   medium is never set.
// The ground, layer and output stages only read it, the scattering models the conjugates.
struct DielectricRecords {
    FArray<cfloat, 24> c_dielectric;
};

// Sets element e of c_dielectric and its conjugate element e + 12.
inline void set_permittivity(FArray<cfloat, 24>& c_dielectric, int element, cfloat eps) {
    c_dielectric(element) = eps;
    c_dielectric(medium::conjugate(element)) = std::conj(eps);
}

}  // namespace tarven
