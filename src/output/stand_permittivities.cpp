#include "output/stand_permittivities.hpp"

namespace tarven {

std::string PermittivityPart::name() const {
    return std::string("eps_") + medium->key + (loss ? "_loss" : "_real");
}

std::string PermittivityPart::long_name() const {
    const std::string of = std::string(" of the relative permittivity eps' - j eps'' of the ") + medium->name;
    return loss ? "loss eps''" + of + " (positive for a lossy medium)" : "real part eps'" + of;
}

float PermittivityPart::value(const FArray<cfloat, 24>& c_dielectric) const {
    const cfloat eps = c_dielectric(medium->element);
    // 0 - imag: a lossless medium's loss is 0, not -0.
    return loss ? 0.0f - eps.imag() : eps.real();
}

std::vector<PermittivityPart> stand_permittivities(const Configuration& config) {
    std::vector<PermittivityPart> parts;
    for (const StandMedium& m : stand_media) {
        if (!in_stand(m, config)) continue;
        parts.push_back({&m, false});
        parts.push_back({&m, true});
    }
    return parts;
}

}  // namespace tarven
