#pragma once
// Orientation average of one crown constituent: the per-particle phase matrices of the four
// direction pairs and the M matrices of the two forward directions, walked over the
// constituent's orientation grid and weighted by its orientation density. Every orientation
// is counted together with its mirror image in the plane of incidence, so the averages have
// no co/cross-polarised coupling.
#include <array>
#include <functional>
#include <string_view>

#include "common/console.hpp"
#include "common/matrix_types.hpp"
#include "distributions/orientation.hpp"
#include "layers/scattering_workers.hpp"

namespace tarven {

// Per-particle averages of a crown constituent (per unit number density).
struct ConstituentAverages {
    // Direction pairs: 1 upward specular into downward, 2 incident into downward, 3 upward
    // specular into the backscatter direction, 4 incident into the backscatter direction.
    FArray<Mat4, 4> phase;
    FArray<CMat2, 2> m_mat;  // forward scattering: 1 upward (theta_r), 2 downward (pi - theta_r)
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
using ParticleAmplitude =
    std::function<CMat2(const ScatteringGeometry&, float theta, float phi, CylinderSeriesWorkspace&, Console&)>;

struct AverageRules {
    std::array<std::string_view, 3> row_labels;  // console label of a theta row, per sub-range
    // Resonant cylinders: pairs 2 and 3 also take the reciprocal-path estimate of each other
    // and are halved.
    bool reciprocal_estimates = false;
    // The weighted sums are divided by 2 pi (branches) or multiplied by 1 / (2 pi) (leaves,
    // needles); the two differ in the last bit only.
    bool divide_by_norm = true;
};

// Walks the grid: every theta row with a positive density prints its label, theta and the
// density, then every azimuth of the row adds its six evaluations and their mirror images.
// The orientations are evaluated on all workers; the sums and the console lines are formed in
// the order of the walk, so the results do not depend on the number of workers.
ConstituentAverages orientation_average(const OrientationGrid& grid, const std::function<float(float)>& density,
                                        const std::array<ScatteringGeometry, 6>& geometries, float k0,
                                        const AverageRules& rules, const ParticleAmplitude& amplitude,
                                        ScatteringWorkers& workers, Console& console);

}  // namespace tarven
