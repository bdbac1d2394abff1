#pragma once
// Orientation average of one crown constituent, or of the trunks: the per-particle phase
// matrices of the four direction pairs and the M matrices of the two forward directions, walked
// over the constituent's orientation grid and weighted by its orientation density. Every
// orientation is counted together with its mirror image in the plane of incidence (for trunks,
// outside a sub-range of one azimuth), so the averages have no co/cross-polarised coupling.
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "common/matrix_types.hpp"
#include "distributions/orientation.hpp"
#include "layers/scattering_workers.hpp"

namespace tarven {

// Per-particle averages of a constituent (per unit number density, and for trunks per unit
// height).
struct ConstituentAverages {
    // Direction pairs: 1 upward specular into downward, 2 incident into downward, 3 upward
    // specular into the backscatter direction, 4 incident into the backscatter direction.
    FArray<PhaseMatrix, 4> phase;
    FArray<ForwardAmplitude, 2> m_mat;  // forward scattering: 1 upward (theta_r), 2 downward (pi - theta_r)
};

// Incident and scattered propagation directions (radians) of one evaluation.
struct ScatteringGeometry {
    float theta_i = 0.0f, phi_i = 0.0f, theta_s = 0.0f, phi_s = 0.0f;
};

// Azimuth of the upward incident waves (pairs 1 and 3, forward 1). Branches and needles take
// every incident wave at azimuth 0 and scatter the pairs to azimuth pi; leaves take the
// upward incident waves at azimuth pi and scatter them to azimuth 0. Over an azimuthally
// uniform distribution the two give the same averages.
enum class UpwardIncidence { azimuth_zero, azimuth_pi };

// The six evaluations of an orientation: direction pairs 1..4, then the forward directions
// 1 and 2, for look angle theta_r (radians).
std::array<ScatteringGeometry, 6> crown_geometries(float theta_r, UpwardIncidence upward);

// Amplitude matrix of one particle for a geometry and the particle's orientation (theta, phi),
// with the series workspace and the console of the worker that evaluates it.
using ParticleAmplitude = std::function<CMat2(const ScatteringGeometry&, float theta, float phi,
                                              CylinderSeriesWorkspace&, Console&)>;

// The size classes a particle stands for, each with its weight: the amplitude matrix of class n
// (from 0) for a geometry and orientation, or none where the model drops the geometry (an exact
// zero, which adds nothing). A crown particle is one class of weight 1, which changes no bit.
// `cell` numbers the pair of orientation and geometry in the walk, from 0 to below
// orientation_cells(grid, density): walks of one grid and density give a pair the same number.
struct ParticleClasses {
    using Amplitude =
        std::function<std::optional<CMat2>(int n, int cell, const ScatteringGeometry&, float theta, float phi,
                                           CylinderSeriesWorkspace&, Console&)>;
    std::vector<float> weights;
    Amplitude amplitude;
};

struct AverageRules {
    std::array<std::string_view, 3> row_labels;  // console label of a theta row, per sub-range
    // Resonant cylinders: pairs 2 and 3 also take the reciprocal-path estimate of each other
    // and are halved.
    bool reciprocal_estimates = false;
    // The weighted sums are divided by 2 pi (branches, trunks) or multiplied by 1 / (2 pi)
    // (leaves, needles); the two differ in the last bit only.
    bool divide_by_norm = true;
    // The geometries evaluated (indices into the six), in the order the model evaluates them;
    // the averages of the others are zero. Trunks have no pairs 1 and 4 and begin with pair 3.
    std::vector<std::size_t> evaluation_order{0, 1, 2, 3, 4, 5};
    // Whether a sub-range of a single azimuth also counts the mirror images. For trunks its one
    // azimuth stands for the whole circle (the vertical trunk's 5 x 360 degree cell).
    bool mirror_lone_azimuth = true;
    // Whether the phase matrices of an amplitude and of its mirror image go into the direct
    // estimates one after the other (crown), or as their sum over the size classes (trunks),
    // as the reciprocal estimates always do.
    bool mirror_images_apart = true;
    // The averages are per this length (m): 1 for crown particles, the height for trunks.
    float per_length = 1.0f;
};

// The number of orientation and geometry pairs a walk of the grid numbers.
int orientation_cells(const OrientationGrid& grid, const std::function<float(float)>& density);

// Walks the grid: every theta row with a positive density prints its label, theta and the
// density, then every azimuth of the row adds its evaluations and their mirror images.
// The orientations are evaluated on all workers; the sums and the console lines are formed in
// the order of the walk, so the results do not depend on the number of workers.
ConstituentAverages orientation_average(const OrientationGrid& grid,
                                        const std::function<float(float)>& density,
                                        const std::array<ScatteringGeometry, 6>& geometries, float k0,
                                        const AverageRules& rules, const ParticleClasses& particle,
                                        ScatteringWorkers& workers, Console& console);
// The same for a particle of one class.
ConstituentAverages orientation_average(const OrientationGrid& grid,
                                        const std::function<float(float)>& density,
                                        const std::array<ScatteringGeometry, 6>& geometries, float k0,
                                        const AverageRules& rules, const ParticleAmplitude& amplitude,
                                        ScatteringWorkers& workers, Console& console);

}  // namespace tarven
