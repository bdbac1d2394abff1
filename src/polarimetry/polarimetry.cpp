#include "polarimetry/polarimetry.hpp"

#include <cmath>

namespace tarven {

namespace {

constexpr float degrees_per_radian = 180.0f / pi;

// Phase angle in degrees of the vector (x, y); 0 when both are zero, whatever their signs.
float phase_degrees(float y, float x) {
    if (y == 0.0f && x == 0.0f) return 0.0f;
    return fatan2(y, x) * degrees_per_radian;
}

}  // namespace

PhaseMatrix stokes_sub(const AmplitudeMatrix& s) {
    const cfloat s_vv = s(1, 1), s_hv = s(2, 1), s_vh = s(1, 2), s_hh = s(2, 2);
    const cfloat vv_vh = s_vv * std::conj(s_vh);
    const cfloat hv_hh = s_hv * std::conj(s_hh);
    const cfloat vv_hv = s_vv * std::conj(s_hv);
    const cfloat vh_hh = s_vh * std::conj(s_hh);
    const cfloat vv_hh = s_vv * std::conj(s_hh);
    const cfloat vh_hv = s_vh * std::conj(s_hv);

    PhaseMatrix p;
    p(1, 1) = fcabs2(s_vv);
    p(1, 2) = fcabs2(s_vh);
    p(1, 3) = vv_vh.real();
    p(1, 4) = -vv_vh.imag();

    p(2, 1) = fcabs2(s_hv);
    p(2, 2) = fcabs2(s_hh);
    p(2, 3) = hv_hh.real();
    p(2, 4) = -hv_hh.imag();

    p(3, 1) = 2.0f * vv_hv.real();
    p(3, 2) = 2.0f * vh_hh.real();
    p(3, 3) = (vv_hh + vh_hv).real();
    p(3, 4) = -(vv_hh - vh_hv).imag();

    p(4, 1) = 2.0f * vv_hv.imag();
    p(4, 2) = 2.0f * vh_hh.imag();
    p(4, 3) = (vv_hh + vh_hv).imag();
    p(4, 4) = (vv_hh - vh_hv).real();
    return p;
}

AmplitudeMatrix mirrored(AmplitudeMatrix s) {
    s(1, 2) = -s(1, 2);
    s(2, 1) = -s(2, 1);
    return s;
}

AmplitudeMatrix reciprocal(const AmplitudeMatrix& s) {
    AmplitudeMatrix r;
    r(1, 1) = s(1, 1);
    r(1, 2) = -s(2, 1);
    r(2, 1) = -s(1, 2);
    r(2, 2) = s(2, 2);
    return r;
}

ExtinctionMatrix kappa_mat_sub(const ForwardAmplitude& m) {
    const cfloat m_vv = m(1, 1), m_hv = m(2, 1), m_vh = m(1, 2), m_hh = m(2, 2);
    const float mean_loss = -(m_vv.real() + m_hh.real());
    const float phase_rate = m_vv.imag() - m_hh.imag();

    ExtinctionMatrix k;
    k(1, 1) = -2.0f * m_vv.real();
    k(1, 3) = -m_vh.real();
    k(1, 4) = -m_vh.imag();

    k(2, 2) = -2.0f * m_hh.real();
    k(2, 3) = -m_hv.real();
    k(2, 4) = m_hv.imag();

    k(3, 1) = -2.0f * m_hv.real();
    k(3, 2) = -2.0f * m_vh.real();
    k(3, 3) = mean_loss;
    k(3, 4) = phase_rate;

    k(4, 1) = 2.0f * m_hv.imag();
    k(4, 2) = -2.0f * m_vh.imag();
    k(4, 3) = -phase_rate;
    k(4, 4) = mean_loss;
    return k;
}

PhaseTriple phase_diff(const Mat4& a) {
    const float y = a(3, 1) * a(1, 4) - 2.0f * a(1, 1) * a(4, 3) + a(1, 3) * a(4, 1);
    const float x = 2.0f * a(1, 1) * a(3, 3) - a(3, 1) * a(1, 3) + a(1, 4) * a(4, 1);
    PhaseTriple phi;
    phi(1) = phase_degrees(y, x);               // hh - vv
    phi(2) = phase_degrees(a(1, 4), a(1, 3));   // vh - vv
    phi(3) = phase_degrees(-a(4, 1), a(3, 1));  // hv - vv
    return phi;
}

CMat4 cmatmult2(const CMat4& a, const CMat4& b) { return matrix_product(a, b); }
CMat4 cmatmult3(const CMat4& a, const CMat4& b, const CMat4& c) { return cmatmult2(cmatmult2(a, b), c); }
CMat4 crmatmult2(const CMat4& a, const Mat4& r) { return matrix_product(a, r); }
CMat4 crmatmult3(const CMat4& a, const Mat4& r, const CMat4& b) { return cmatmult2(crmatmult2(a, r), b); }

Mat4 re_cmatmult2(const CMat4& a, const CMat4& b) {
    Mat4 c;
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 4; ++i)
                c(j, k) += a(j, i).real() * b(i, k).real() - a(j, i).imag() * b(i, k).imag();
    return c;
}

Mat4 matmult3cr(const CMat4& q, const CMat4& l, const CMat4& qi) { return re_cmatmult2(q, cmatmult2(l, qi)); }

}  // namespace tarven

// Single-precision complex LU factorisation and inverse from the factors (LAPACK). Fortran's
// COMPLEX has the layout of std::complex<float>; both store matrices column by column.
extern "C" {
void cgetrf_(const int* m, const int* n, std::complex<float>* a, const int* lda, int* ipiv, int* info);
void cgetri_(const int* n, std::complex<float>* a, const int* lda, const int* ipiv, std::complex<float>* work,
             const int* lwork, int* info);
}

namespace tarven {

bool inverse_mat(const CMat4& a, CMat4& ai) {
    constexpr int order = 4;
    int pivots[order];
    cfloat work[order];
    int info = 0;
    ai = a;
    cgetrf_(&order, &order, ai.data(), &order, pivots, &info);
    if (info == 0) cgetri_(&order, ai.data(), &order, pivots, work, &order, &info);
    if (info == 0 && all_finite(ai)) return true;
    ai = CMat4{};
    return false;
}

}  // namespace tarven
