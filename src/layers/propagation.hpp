#pragma once
// Propagation of the Stokes vector through a vegetation layer described by its 2x2
// forward-scattering M matrix: the closed-form eigen-system of the layer's extinction matrix
// K = kappa_mat_sub(M) and the transmissivity exp(-K s) along a slant path s.
#include "common/matrix_types.hpp"
#include "records/layers.hpp"

namespace tarven {

// Eigenvalues lambda (1/m) and eigenvector matrix Q of K = kappa_mat_sub(m), with Qi = Q^-1:
// K Q = Q diag(lambda). k0 is the free-space wavenumber (rad/m).
//
// When both cross-polarised ratios |m_vh / m_vv| and |m_hv / m_hh| are below 0.001 the
// coupling is dropped and the eigen-system is that of the diagonal of m. Otherwise the
// columns of Q are the Stokes vectors of the two characteristic waves of m and of their two
// cross products; where m has no two distinct waves (a Jordan block) the coupling is dropped
// as well. The outputs are finite whenever the elements of m are (short of overflow).
void mat_eigen_sub(const ForwardAmplitude& m, float k0, CVec4& lambda, CMat4& q, CMat4& qi);

// Re(Q diag(exp(z lambda)) Qi): the transmissivity exp(z K) for depth z. Callers pass a
// negative slant depth z = -h / mu.
TransmissivityMatrix exp_mat(const CVec4& lambda, const CMat4& q, const CMat4& qi, float z);

// Propagation records of a layer of height `height` (m) seen at cosine of look angle `mu`,
// from its M matrices layer.mmats (1 upward, 2 downward): for each direction d the
// eigen-system modes(d), the extinction matrix
// kappa(d), the transmissivity ext(d) of the slant path height / mu and its phase
// differences prop_p(d).
void propagate_layer(float height, float mu, float k0, LayerRecords& layer);

}  // namespace tarven
