#include "dielectric/dielectric.hpp"

#include <cmath>
#include <string>

#include "common/console.hpp"
#include "common/stop.hpp"
#include "dielectric/models.hpp"
#include "records/crown_constituents.hpp"

namespace tarven {

namespace {

// Gravimetric moisture and dry density of a vegetation constituent, the first two elements
// of its group record.
struct VegetationMaterial {
    float mg;
    float rho;
};

// The trunk's group and the crown constituents' hold moisture and dry density alike.
static_assert(trunk_element::moisture == particle_element::moisture &&
              trunk_element::dry_density == particle_element::dry_density);

template <std::size_t N>
VegetationMaterial material_of(const Group<N>& g) {
    return {g.value(particle_element::moisture), g.value(particle_element::dry_density)};
}

// The vegetation constituent whose permittivity is c_dielectric element `element`, or
// constituent 0 for the media with models of their own.
int vegetation_constituent(int element) {
    const ConstituentRow* r = row_of_medium(element);
    return r != nullptr ? r->number : 0;
}

struct VegetationMember {
    int constituent;
    VegetationMaterial material;
};

VegetationMember vegetation_member(int element, const Registry& reg) {
    const int k = vegetation_constituent(element);
    if (k == 0) return {0, {}};
    if (k == constituent::trunk) return {k, material_of(reg.trunk)};
    return {k, material_of(group_of(reg, crown_constituent(k)))};
}

// The model value of element k; snow (element 8) has no model and keeps its table value.
cfloat model_permittivity(int element, const Registry& reg, const Configuration& config, cfloat current) {
    const float f = reg.sensor.value(sensor_element::frequency);
    switch (element) {
        case medium::water:
            return eps_water(reg.environ.value(environ_element::water_temperature),
                             reg.water.value(water_element::salinity), f);
        case medium::soil:
            if (config.l_configure(configure::soil_mixing_model)) {
                return eps_soil_mixing(reg.soil.value(soil_element::moisture),
                                       reg.soil.value(soil_element::sand), reg.soil.value(soil_element::clay),
                                       config.soil_bulk_density.value, f,
                                       reg.environ.value(environ_element::soil_temperature));
            }
            return eps_soil(reg.soil.value(soil_element::moisture), reg.soil.value(soil_element::sand),
                            reg.soil.value(soil_element::clay), f,
                            reg.environ.value(environ_element::soil_temperature));
        case medium::snow: return current;
        default: break;
    }
    const VegetationMember member = vegetation_member(element, reg);
    const float t = reg.environ.value(environ_element::vegetation_temperature);
    if (config.l_configure(configure::dry_density_model(member.constituent))) {
        return epsveg_mg_2(member.material.mg, member.material.rho, t, f);
    }
    return epsveg_mg_1(member.material.mg, t, f);
}

const char* medium_name(int element) {
    switch (element) {
        case medium::water: return "standing water";
        case medium::soil: return "soil";
        case medium::needle: return "needles";
        case medium::leaf: return "leaves";
        case medium::trunk: return "trunks";
        case medium::snow: return "snow";
        default: return "branches";
    }
}

// A permittivity the stand uses that is not finite (a model taken far outside the values it was
// made for) stops the run with the medium and the values it was computed from.
void check_finite(int element, cfloat eps, const Registry& reg, const Configuration& config) {
    if (finite(eps) || !in_stand(stand_medium(element), config)) return;
    std::string text = std::string("the permittivity of the ") + medium_name(element) + " is not finite (" +
                       list_directed(eps.real()) + ", " + list_directed(eps.imag()) + ") at " +
                       list_directed(reg.sensor.value(sensor_element::frequency)) + " GHz";
    switch (element) {
        case medium::water:
            text += ", water temperature " +
                    list_directed(reg.environ.value(environ_element::water_temperature)) + " C, salinity " +
                    list_directed(reg.water.value(water_element::salinity));
            break;
        case medium::soil:
            text += ", soil moisture " + list_directed(reg.soil.value(soil_element::moisture)) +
                    ", soil temperature " +
                    list_directed(reg.environ.value(environ_element::soil_temperature)) + " C";
            break;
        case medium::snow: break;
        default: {
            const VegetationMember member = vegetation_member(element, reg);
            text += ", vegetation temperature " +
                    list_directed(reg.environ.value(environ_element::vegetation_temperature)) +
                    " C, moisture " + list_directed(member.material.mg) + ", dry density " +
                    list_directed(member.material.rho);
        }
    }
    stop_with_diagnostic(text);
}

}  // namespace

void dielectric(const Registry& reg, const Configuration& config, const FArray<bool, 175>& l_flags,
                FArray<cfloat, 24>& c_dielectric) {
    for (int k = 1; k <= 12; ++k) {
        if (!l_flags(flag::permittivity(k))) continue;
        cfloat eps = model_permittivity(k, reg, config, c_dielectric(k));
        // Stored form eps' - j eps'': the soil model returns a positive loss.
        if (eps.imag() > 0.0f) eps = std::conj(eps);
        check_finite(k, eps, reg, config);
        set_permittivity(c_dielectric, k, eps);
    }
}

}  // namespace tarven
