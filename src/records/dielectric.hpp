#pragma once
#include <array>

#include "common/farray.hpp"
#include "common/numbers.hpp"
#include "records/configuration.hpp"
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

// A medium of c_dielectric and the switch that puts it in the stand.
struct StandMedium {
    const char* key;   // in output names (eps_<key>_real): "soil", "water", "trunk", "branch1", ...
    const char* name;  // in text: "soil", "standing water", "snow", or the constituent's name
    int element;       // its c_dielectric element
    int surface;       // the l_surface_type element whose switch puts it in the stand, or 0
    int constituent;   // the constituent whose present switch puts it in the stand, or 0
};

constexpr StandMedium constituent_medium(Constituent id, const char* key) {
    const ConstituentRow& r = row(id);
    return {key, r.name, r.medium, 0, r.number};
}

// The twelve media, the ground's first, then the constituents' by number (the order of the tidy
// outputs' columns). The ground has soil or standing water by its surface kind and snow by its
// snow switch; an ice surface has no permittivity (it reflects as a mirror), so no medium.
inline constexpr std::array<StandMedium, 12> stand_media{{
    {"soil", "soil", medium::soil, surface::soil, 0},
    {"water", "standing water", medium::water, surface::water, 0},
    {"snow", "snow", medium::snow, surface::snow, 0},
    constituent_medium(Constituent::trunk, "trunk"),
    constituent_medium(Constituent::br1, "branch1"),
    constituent_medium(Constituent::br2, "branch2"),
    constituent_medium(Constituent::br3, "branch3"),
    constituent_medium(Constituent::br4, "branch4"),
    constituent_medium(Constituent::br5, "branch5"),
    constituent_medium(Constituent::br6, "branch6"),
    constituent_medium(Constituent::leaf, "leaf"),
    constituent_medium(Constituent::needle, "needle"),
}};

// Each element 1..12 is one medium's.
static_assert([] {
    for (int element = 1; element <= 12; ++element) {
        int owners = 0;
        for (const StandMedium& m : stand_media) owners += m.element == element ? 1 : 0;
        if (owners != 1) return false;
    }
    return true;
}());

// The medium of c_dielectric element 1..12.
constexpr const StandMedium& stand_medium(int element) {
    for (const StandMedium& m : stand_media) {
        if (m.element == element) return m;
    }
    return stand_media[0];
}

// Whether the stand has medium m, whose permittivity the run then uses.
inline bool in_stand(const StandMedium& m, const Configuration& config) {
    return m.surface != 0 ? config.l_surface_type(m.surface)
                          : config.l_configure(configure::present(m.constituent));
}

}  // namespace tarven
