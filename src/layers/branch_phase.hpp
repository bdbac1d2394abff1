#pragma once
// Orientation average of one branch class, primary to sixth order: a population of identical
// finite dielectric cylinders, each modelled as a resonant finite cylinder or, when it is
// long and thin enough, as a long thin cylinder. The six classes are one computation; they
// differ in the records they read and in their console texts.
#include "common/console.hpp"
#include "layers/constituent_average.hpp"
#include "scattering/cylinder_series.hpp"

namespace tarven {

struct BranchParameters {
    float diameter_cm = 0.0f;
    float length_m = 0.0f;
    cfloat eps;  // relative permittivity with non-negative imaginary part (the conjugate element)
    int orientation_code = 0;
};

enum class BranchModel { resonant, long_thin };

// The long thin cylinder serves branches at least two wavelengths long whose diameter is at
// most 0.1 lambda / (2 pi |sqrt(eps)|); every other branch is a resonant finite cylinder.
BranchModel branch_model(const BranchParameters& branch, float k0);

// Per-particle phase matrices of the four direction pairs and M matrices of the two forward
// directions of branch class 1..6 at look angle theta_r (rad) and wavenumber k0 (rad/m).
// Prints the class's model line and a line per theta row of positive density. An orientation
// code without a density stops the run (error 110).
ConstituentAverages branch_phase(int branch_class, const BranchParameters& branch, float theta_r, float k0,
                                 ScatteringWorkers& workers, Console& console);

}  // namespace tarven
