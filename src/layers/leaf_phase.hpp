#pragma once
// Orientation average of the leaves: a population of identical flat leaves whose normals
// follow the leaf orientation distribution, each modelled by physical optics when the
// wavelength is below 1.5 leaf diameters and as a Rayleigh disc otherwise.
#include "common/console.hpp"
#include "layers/constituent_average.hpp"

namespace tarven {

struct LeafParameters {
    float diameter_cm = 0.0f;
    float thickness_cm = 0.0f;
    cfloat eps;  // relative permittivity with non-negative imaginary part (the conjugate element)
    int orientation_code = 0;
};

// Physical optics when lambda / d < 1.5 (strict); the Rayleigh disc otherwise.
bool leaf_uses_physical_optics(const LeafParameters& leaf, float wavelength_m);

// Per-particle phase matrices of the four direction pairs and M matrices of the two forward
// directions of a leaf at look angle theta_r (rad), wavelength (m) and wavenumber k0 (rad/m).
// The upward incident waves come from azimuth pi. Prints the model line and a line per theta
// row of positive density; an orientation code without a density stops the run (error 111).
// The Rayleigh disc needs a leaf thinner than its diameter (the caller checks it).
ConstituentAverages leaf_phase(const LeafParameters& leaf, float theta_r, float wavelength_m, float k0,
                               ScatteringWorkers& workers, Console& console);

}  // namespace tarven
