#include "dielectric/models.hpp"

namespace tarven {

namespace {

// Volume fractions of the vegetation mixture.
struct VegetationFractions {
    float residual;    // non-dispersive residual permittivity
    float free_water;  // free saline water
    float bound_water;
};

// The dual-dispersion mixture (Microwave dielectric spectrum of vegetation: dual-dispersion model,
// IEEE Trans. Geosci. Remote Sens. GE-25(5), 550-557, 1987, doi:10.1109/TGRS.1987.289833):
//   eps = eps_r + v_fw [eps_inf + (eps_0 - eps_inf) / (1 + j f / f_0) - j 22.74 / f]
//         + v_b [2.9 + 55 / (1 + (j f / 0.18)^(1/2))],
// free saline water relaxing at f_0(T) and bound water, with the residual eps_r and the volume
// fractions v_fw, v_b of one variant.
cfloat mixture(const VegetationFractions& v, float t, float f) {
    const float relaxation_ghz =
        1.0f / (pure_water_two_pi_relaxation_time(t) * 1.0e9f);  // relaxation frequency of water, GHz
    const float static_free = 88.045f - 0.4147f * t + 0.0006295f * (t * t) + 0.00001075f * (t * t * t);
    const float eps_infinity = 4.9f;
    const float d = 22.74f;  // ionic conductivity term, GHz
    const cfloat free_water = cfloat(4.9f) +
                              cdiv(cfloat(static_free - eps_infinity), cfloat(1.0f, f / relaxation_ghz)) -
                              cfloat(0.0f, d / f);
    // The square root of j f / 0.18.
    const float half_root2 = 0.70710677f;
    const float root = fsqrt(f / 0.18f) * half_root2;
    const cfloat w(root, root);
    const cfloat bound_water = cfloat(2.9f) + cdiv(cfloat(55.0f), cfloat(1.0f) + w);
    return cfloat(v.residual) + v.free_water * free_water + v.bound_water * bound_water;
}

}  // namespace

cfloat epsveg_mg_1(float mg, float temperature, float frequency) {
    const float mg2 = mg * mg;
    const VegetationFractions v{1.7f - 0.74f * mg + 6.16f * mg2, mg * (0.55f * mg - 0.076f),
                                4.64f * mg2 / (1.0f + 7.36f * mg2)};
    return mixture(v, temperature, frequency);
}

cfloat epsveg_mg_2(float mg, float rho, float temperature, float frequency) {
    const float mv = mg * rho / (1.0f - mg * (1.0f - rho));
    const float mv2 = mv * mv;
    const VegetationFractions v{1.7f + 3.2f * mv + 6.5f * mv2, mv * (0.82f * mv + 0.166f),
                                31.4f * mv2 / (1.0f + 59.5f * mv2)};
    return mixture(v, temperature, frequency);
}

}  // namespace tarven
