#pragma once
// Orientation average of the needles: a population of identical needles whose axes follow the
// needle orientation distribution, each modelled as a Rayleigh ellipsoid when shorter than 1.5
// wavelengths and as a long thin cylinder otherwise.
#include "common/console.hpp"
#include "layers/constituent_average.hpp"

namespace tarven {

struct NeedleParameters {
    float diameter_cm = 0.0f;
    float length_cm = 0.0f;
    cfloat eps;  // relative permittivity with non-negative imaginary part (the conjugate element)
    int orientation_code = 0;
};

// The Rayleigh ellipsoid for needles shorter than 1.5 wavelengths (strict); a needle exactly
// 1.5 wavelengths long is a long thin cylinder.
bool needle_is_rayleigh(const NeedleParameters& needle, float k0);

// Per-particle phase matrices of the four direction pairs and M matrices of the two forward
// directions of a needle at look angle theta_r (rad) and wavenumber k0 (rad/m). Prints the
// model line and a line per theta row of positive density; an orientation code without a
// density stops the run with a console line. The Rayleigh ellipsoid needs a needle longer than
// half its diameter, and the long thin cylinder a permittivity other than -1 (the caller
// checks both).
ConstituentAverages needle_phase(const NeedleParameters& needle, float theta_r, float k0,
                                 ScatteringWorkers& workers, Console& console);

}  // namespace tarven
