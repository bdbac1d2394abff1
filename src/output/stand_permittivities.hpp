#pragma once
// The permittivities of the stand's media as the tidy outputs hold them (layers.csv and the
// cube of results.nc and Python): for each medium of stand_media that the stand has, in that
// order, its real part eps' and its loss eps'' (c_dielectric holds eps' - j eps''), as the
// combination's records hold them, whether a model or a table gave them. Relative
// permittivities, so dimensionless.
#include <string>
#include <vector>

#include "records/configuration.hpp"
#include "records/dielectric.hpp"

namespace tarven {

struct PermittivityPart {
    const StandMedium* medium = nullptr;
    bool loss = false;  // eps'' rather than eps'

    std::string name() const;       // eps_<key>_real or eps_<key>_loss
    std::string long_name() const;  // for the netCDF attribute
    float value(const FArray<cfloat, 24>& c_dielectric) const;
};

// The real part, then the loss, of every medium the stand has.
std::vector<PermittivityPart> stand_permittivities(const Configuration& config);

}  // namespace tarven
