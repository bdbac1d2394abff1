#pragma once
// Orientation average of one branch class, primary to sixth order: a population of identical
// finite dielectric cylinders, each modelled as a resonant finite cylinder or, when it is
// long and thin enough, as a long thin cylinder. The six classes are one computation; they
// differ in the records they read and in their console texts.
#include "common/console.hpp"
#include "layers/constituent_average.hpp"
#include "scattering/cylinder_series.hpp"
#include "scattering/finite_cylinder.hpp"

#include <vector>

namespace tarven {

struct BranchParameters {
    float diameter_cm = 0.0f;
    float length_m = 0.0f;
    cfloat eps;  // relative permittivity with non-negative imaginary part (the conjugate element)
    int orientation_code = 0;
};

enum class BranchModel { resonant, long_thin };

// The length-independent geometry of the resonant cylinder in each orientation and geometry of
// a walk, formed by the first size class of a constituent that needs it and read by the others:
// classes of one constituent share the grid, the look angle and the directions, and differ in
// diameter, length and model only. A cell is formed by the one worker that evaluates it and read
// by later walks, which run after it.
class SharedCylinderOrientations {
public:
    // Every cell unformed; sized on the first walk.
    SharedCylinderOrientations() = default;
    void size_for(int cells);
    template <class Form>
    const CylinderOrientation& at(int cell, const Form& form) {
        const auto c = static_cast<std::size_t>(cell);
        if (!formed_[c]) {
            orientations_[c] = form();
            formed_[c] = 1;
        }
        return orientations_[c];
    }

private:
    std::vector<CylinderOrientation> orientations_;
    std::vector<unsigned char> formed_;  // bytes, not bits: distinct workers write distinct cells
};

// The long thin cylinder serves branches at least two wavelengths long whose diameter is at
// most 0.1 lambda / (2 pi |sqrt(eps)|); every other branch is a resonant finite cylinder.
BranchModel branch_model(const BranchParameters& branch, float k0);

// Per-particle phase matrices of the four direction pairs and M matrices of the two forward
// directions of branch class 1..6 at look angle theta_r (rad) and wavenumber k0 (rad/m).
// Prints the class's model line and a line per theta row of positive density. An orientation
// code without a density stops the run (error 110). Size classes of one constituent may pass one
// `shared` table, which changes no bit of their results.
ConstituentAverages branch_phase(int branch_class, const BranchParameters& branch, float theta_r, float k0,
                                 ScatteringWorkers& workers, Console& console,
                                 SharedCylinderOrientations* shared = nullptr);

}  // namespace tarven
