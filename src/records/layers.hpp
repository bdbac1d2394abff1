#pragma once
// Records of the two vegetation layers. Directions: 1 upward, 2 downward.
#include "common/matrix_types.hpp"
#include "records/constituents.hpp"

namespace tarven {

// The eigen-system of the extinction matrix of one direction: K = Q diag(lambda) Q^-1.
struct LayerModes {
    CVec4 lambda;  // eigenvalues (1/m)
    CMat4 q, q_inverse;
    bool operator==(const LayerModes&) const = default;
};

// Propagation records of a layer (the crown layer or the trunk layer).
struct LayerRecords {
    FArray<ForwardAmplitude, 2> mmats;    // layer M matrix (mmats, mmats_tr)
    FArray<LayerModes, 2> modes;          // of the extinction matrix, per direction
    FArray<ExtinctionMatrix, 2> kappa;    // extinction matrix of the M matrix
    FArray<TransmissivityMatrix, 2> ext;  // transmissivity of the whole layer along the slant path
    FArray<PhaseTriple, 2> prop_p;        // phase differences of ext
};

// Crown constituent slots of crown_phase: 1 the layer total, then per particle.
namespace crown_slot {
inline constexpr int total = 1;
inline constexpr int needle = row(Constituent::needle).crown_slot, leaf = row(Constituent::leaf).crown_slot,
                     br1 = row(Constituent::br1).crown_slot, br2 = row(Constituent::br2).crown_slot,
                     br3 = row(Constituent::br3).crown_slot, br4 = row(Constituent::br4).crown_slot,
                     br5 = row(Constituent::br5).crown_slot, br6 = row(Constituent::br6).crown_slot;
}  // namespace crown_slot

struct CrownRecords {
    LayerRecords layer;
    // crown_phase(pair, slot): phase matrix of direction pair 1..4 (1 upward specular into
    // downward, 2 incident into downward, 3 upward specular into backscatter, 4 incident into
    // backscatter) of slot 1..9.
    FArray2<PhaseMatrix, 4, 9> crown_phase;
    FArray<FArray<ForwardAmplitude, 2>, 9>
        m_mat;  // per-particle M matrices of slots 2..9 (ndl_m_mat, leaf_m_mat, br*_m_mat)
    FArray<PhaseTriple, 4> crown_spec_p;
};

struct TrunkRecords {
    LayerRecords layer;
    // 1 upward specular into backscatter, 2 downward incident into (pi - theta, pi), per trunk
    // and per unit height; 3 and 4 the same times the trees per square metre.
    FArray<PhaseMatrix, 4> trunk_phase;
    FArray<ForwardAmplitude, 2> trunk_m_mat;  // per unit area density of trunks
    FArray<PhaseTriple, 2> trunk_spec_p;
};

}  // namespace tarven
