#include "dielectric/models.hpp"

namespace tarven {

float pure_water_static_permittivity(float t) {
    return 87.134f - 0.1949f * t - 0.01276f * (t * t) + 0.0002491f * (t * t * t);
}

float pure_water_two_pi_relaxation_time(float t) {
    return 1.1109e-10f - 3.824e-12f * t + 6.938e-14f * (t * t) - 5.096e-16f * (t * t * t);
}

float pure_water_relaxation_time(float t) {
    const float two_pi = 2.0f * pi;
    return pure_water_two_pi_relaxation_time(t) / two_pi;
}

// eps = eps_inf + (eps_s(T, S) - eps_inf) / (1 + j 2 pi f tau(T, S)) - j sigma(T, S) / (2 pi eps_0 f),
// with the pure-water eps_s(T) and tau(T) scaled by the salinity factors a(T, S) and b(T, S), and
// the conductivity sigma(25, S) exp(-phi(T, S)) (the sea-water model: An improved model for the
// dielectric constant of sea water at microwave frequencies, IEEE Trans. Antennas Propag. 25(1),
// 104-111, 1977, doi:10.1109/TAP.1977.1141539; the relaxation time of the saline-water fit:
// Equations for calculating the dielectric constant of saline water, IEEE Trans. Microwave Theory
// Tech. 19(8), 733-736, 1971).
cfloat eps_water(float temperature, float salinity, float frequency) {
    const float t = temperature, s = salinity;
    const float eps_0 = 8.854e-12f;   // permittivity of free space, F/m
    const float eps_infinity = 4.9f;  // high-frequency permittivity of water
    const float two_pi = 2.0f * pi;

    const float static_pure = pure_water_static_permittivity(t);
    const float a =
        1.0f + 0.00001613f * t * s - 0.003656f * s + 0.0000321f * (s * s) - 4.232e-7f * (s * s * s);
    const float static_saline = static_pure * a;
    const float tau_pure = pure_water_relaxation_time(t);
    const float b =
        1.0f + 0.00002282f * t * s - 0.0007638f * s - 7.76e-6f * (s * s) + 1.105e-8f * (s * s * s);
    const float tau_saline = tau_pure * b;

    const float below_25 = 25.0f - t;
    const float phi =
        below_25 * (0.02033f + 0.0001266f * below_25 + 2.464e-6f * (below_25 * below_25) -
                    s * (0.00001849f - 2.551e-7f * below_25 + 2.551e-8f * (below_25 * below_25)));
    const float sigma_25 = s * (0.18252f - 0.0014619f * s + 0.00002093f * (s * s) - 1.282e-7f * (s * s * s));
    const float sigma = sigma_25 * fexp(-phi);  // conductivity, S/m

    const float hz = frequency * 1.0e9f;
    const float x = two_pi * hz * tau_saline;
    const float eps_real = eps_infinity + (static_saline - eps_infinity) / (1.0f + x * x);
    const float eps_loss =
        x * (static_saline - eps_infinity) / (1.0f + x * x) + sigma / (two_pi * eps_0 * hz);
    return {eps_real, -eps_loss};
}

}  // namespace tarven
