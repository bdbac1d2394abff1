/*
 * Averages leaf scattering over leaf orientations, with one of two models picked from the ratio of
 * wavelength to diameter. The pick is made once per call, logged, and captured by the callback
 * that the average evaluates, so one average uses a single model throughout.
 */
#include "layers/leaf_phase.hpp"

#include <string>

#include "scattering/leaf_models.hpp"

namespace tarven {

bool leaf_uses_physical_optics(const LeafParameters& leaf, float wavelength_m) {
    // The diameter goes from cm to m to match the wavelength: at 0.06 m a 5 cm leaf gives 1.2 and
    // takes physical optics, a 3 cm leaf gives 2.
    return wavelength_m / (leaf.diameter_cm / 100.0f) < 1.5f;
}

ConstituentAverages leaf_phase(const LeafParameters& leaf, float theta_r, float wavelength_m, float k0,
                               ScatteringWorkers& workers, Console& console) {
    const bool physical_optics = leaf_uses_physical_optics(leaf, wavelength_m);
    console.line(std::string(" Leaf Phys Optics = ") + list_directed(physical_optics));
    const LeafData data{leaf.diameter_cm, leaf.thickness_cm, k0, leaf.eps};
    // The captures are copies, so worker threads evaluating this share no mutable state through
    // it.
    const ParticleAmplitude amplitude = [data, physical_optics](const ScatteringGeometry& g, float theta_d,
                                                                float phi_d, CylinderSeriesWorkspace&,
                                                                Console&) {
        return physical_optics
                   ? leaf_phys_optics_scat_mat(data, g.theta_i, g.phi_i, g.theta_s, g.phi_s, theta_d, phi_d)
                   : leaf_rlgh_scat_mat(data, g.theta_i, g.phi_i, g.theta_s, g.phi_s, theta_d, phi_d);
    };
    const int code = leaf.orientation_code;
    const AverageRules rules{{" thetad, pdf = ", " thetad, pdf = ", " thetad, pdf = "}, false, false};
    return orientation_average(
        orientation_grid(OrientationFamily::leaf, code),
        [code](float theta) { return orientation_density(OrientationFamily::leaf, code, theta); },
        crown_geometries(theta_r, UpwardIncidence::azimuth_pi), k0, rules, amplitude, workers, console);
}

}  // namespace tarven
