#include "layers/branch_phase.hpp"

#include <string>

#include "scattering/finite_cylinder.hpp"
#include "scattering/long_thin_cylinder.hpp"

namespace tarven {

namespace {

struct BranchLabels {
    const char* model;                     // followed by the resonant switch, 1 or 0
    std::array<std::string_view, 3> rows;  // followed by theta and the density
};

constexpr std::array<BranchLabels, 6> branch_labels{{
    {" Primary branch, resonant = ",
     {" branch 1 thetac,pdf = ", " branch 1 thetac,pdf = ", " branch 1 thetac,pdf = "}},
    {" Secondary branch, resonant = ",
     {" branch 2a thetac,pdf = ", " branch 2b thetac,pdf = ", " branch 2c thetac,pdf = "}},
    {" 3rd branch, resonant = ",
     {" branch 3a thetac,pdf = ", " branch 3b thetac,pdf = ", " branch 3c thetac,pdf = "}},
    {"4th branch, resonant = ",
     {" branch 4a thetac,pdf = ", " branch 4b thetac,pdf = ", " branch 4c thetac,pdf = "}},
    {" 5rd branch, resonant = ",
     {" branch 5a thetac,pdf = ", " branch 5b thetac,pdf = ", " branch 5c thetac,pdf = "}},
    {" 6rd branch, resonant = ",
     {" branch 6a thetac,pdf = ", " branch 6b thetac,pdf = ", " branch 6c thetac,pdf = "}},
}};

}  // namespace

BranchModel branch_model(const BranchParameters& branch, float k0) {
    const float two_pi = pi + pi;
    const float length_cm = 100.0f * branch.length_m;
    const float wavelength_cm = (two_pi / k0) * 100.0f;
    const float length_threshold = 2.0f * wavelength_cm;
    const float diameter_threshold = (0.1f * wavelength_cm) / (fcabs(fcsqrt(branch.eps)) * two_pi);
    const bool thin_and_long = branch.diameter_cm <= diameter_threshold && length_cm >= length_threshold;
    return thin_and_long ? BranchModel::long_thin : BranchModel::resonant;
}

void SharedCylinderOrientations::size_for(int cells) {
    if (!orientations_.empty()) return;
    orientations_.resize(static_cast<std::size_t>(cells));
    formed_.assign(static_cast<std::size_t>(cells), 0);
}

ConstituentAverages branch_phase(int branch_class, const BranchParameters& branch, float theta_r, float k0,
                                 ScatteringWorkers& workers, Console& console,
                                 SharedCylinderOrientations* shared) {
    const BranchLabels& labels = branch_labels[static_cast<std::size_t>(branch_class - 1)];
    const bool resonant = branch_model(branch, k0) == BranchModel::resonant;
    console.line(std::string(labels.model) + (resonant ? "1" : "0"));

    const int code = branch.orientation_code;
    const OrientationGrid grid = orientation_grid(OrientationFamily::branch, code);
    const auto density = [code](float theta) {
        return orientation_density(OrientationFamily::branch, code, theta);
    };
    ParticleClasses::Amplitude amplitude;
    if (resonant) {
        const CylinderData cylinder{branch.diameter_cm, branch.length_m, k0, branch.eps};
        if (shared) shared->size_for(orientation_cells(grid, density));
        amplitude = [cylinder, shared](int, int cell, const ScatteringGeometry& g, float theta_c, float phi_c,
                                       CylinderSeriesWorkspace& workspace, Console& console) {
            // A cylinder of zero diameter has no volume and scatters nothing; the series
            // has no argument to start from there.
            if (cylinder.diameter_cm == 0.0f) return std::optional<CMat2>(CMat2{});
            const auto orientation = [&] {
                return cylinder_orientation(cylinder_wave_basis(g.theta_i, g.phi_i),
                                            cylinder_wave_basis(g.theta_s, g.phi_s),
                                            particle_frame(theta_c, phi_c));
            };
            const CylinderGeometry geometry =
                shared ? cylinder_geometry(shared->at(cell, orientation), cylinder.k0, cylinder.length_m)
                       : cylinder_geometry(cylinder_wave_basis(g.theta_i, g.phi_i),
                                           cylinder_wave_basis(g.theta_s, g.phi_s),
                                           particle_frame(theta_c, phi_c), cylinder.k0, cylinder.length_m);
            return std::optional<CMat2>(resonant_cyl_scat_mat(cylinder, geometry, workspace, console).s);
        };
    } else {
        const float length_cm = 100.0f * branch.length_m;
        amplitude = [branch, length_cm, k0](int, int, const ScatteringGeometry& g, float theta_c, float phi_c,
                                            CylinderSeriesWorkspace&, Console&) {
            return std::optional<CMat2>(long_thin_cyl_scatmat(g.theta_i, g.phi_i, g.theta_s, g.phi_s, theta_c,
                                                              phi_c, branch.diameter_cm, length_cm, k0,
                                                              branch.eps));
        };
    }
    const AverageRules rules{labels.rows, resonant, true};
    return orientation_average(grid, density, crown_geometries(theta_r, UpwardIncidence::azimuth_zero), k0,
                               rules, ParticleClasses{{1.0f}, amplitude}, workers, console);
}

}  // namespace tarven
