/*
 * Averages needle scattering over needle orientations, with the model picked by comparing needle
 * length with wavelength. The pick is made and logged before averaging starts, then captured with
 * the needle's data in the callback evaluated for the scattering geometries and needle directions.
 */
#include "layers/needle_phase.hpp"

#include <string>

#include "scattering/long_thin_cylinder.hpp"
#include "scattering/needle_rayleigh.hpp"

namespace tarven {

bool needle_is_rayleigh(const NeedleParameters& needle, float k0) {
    // The wavelength in m is 2 pi / k0, scaled to cm to match the length. For k0 = 62.83 rad/m it
    // is about 10 cm, so a 12 cm needle is below the 15 cm limit and a 20 cm one is not.
    const float wavelength_cm = ((pi + pi) / k0) * 100.0f;
    return 1.5f * wavelength_cm > needle.length_cm;
}

ConstituentAverages needle_phase(const NeedleParameters& needle, float theta_r, float k0,
                                 ScatteringWorkers& workers, Console& console) {
    const bool rayleigh = needle_is_rayleigh(needle, k0);
    console.line(std::string(" needle rayleigh = ") + list_directed(rayleigh));
    const NeedleData data{needle.diameter_cm, needle.length_cm, k0, needle.eps};
    const ParticleAmplitude amplitude = [data, rayleigh](const ScatteringGeometry& g, float theta_n,
                                                         float phi_n, CylinderSeriesWorkspace&, Console&) {
        return rayleigh
                   ? needle_rlgh_elpsd_scat_mat(data, g.theta_i, g.phi_i, g.theta_s, g.phi_s, theta_n, phi_n)
                   : long_thin_cyl_scatmat(g.theta_i, g.phi_i, g.theta_s, g.phi_s, theta_n, phi_n,
                                           data.diameter_cm, data.length_cm, data.k0, data.eps);
    };
    const int code = needle.orientation_code;
    const AverageRules rules{{" thetan, pdf = ", " thetan, pdf = ", " thetan, pdf = "}, false, false};
    // The same code selects the grid and the density, so the two must change together.
    return orientation_average(
        orientation_grid(OrientationFamily::needle, code),
        [code](float theta) { return orientation_density(OrientationFamily::needle, code, theta); },
        crown_geometries(theta_r, UpwardIncidence::azimuth_zero), k0, rules, amplitude, workers, console);
}

}  // namespace tarven
