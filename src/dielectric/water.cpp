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

cfloat eps_water(float temperature, float salinity, float frequency) {
    const float t = temperature, s = salinity;
    const float eps_0 = 8.854e-12f;  // permittivity of free space, F/m
    const float eswi = 4.9f;         // high-frequency permittivity of water
    const float two_pi = 2.0f * pi;

    const float esw0 = pure_water_static_permittivity(t);
    const float a = 1.0f + 0.00001613f * t * s - 0.003656f * s + 0.0000321f * (s * s) - 4.232e-7f * (s * s * s);
    const float esw0s = esw0 * a;
    const float taw0 = pure_water_relaxation_time(t);
    const float b = 1.0f + 0.00002282f * t * s - 0.0007638f * s - 7.76e-6f * (s * s) + 1.105e-8f * (s * s * s);
    const float taws = taw0 * b;

    const float delt = 25.0f - t;
    const float phi = delt * (0.02033f + 0.0001266f * delt + 2.464e-6f * (delt * delt) -
                              s * (0.00001849f - 2.551e-7f * delt + 2.551e-8f * (delt * delt)));
    const float sig25 = s * (0.18252f - 0.0014619f * s + 0.00002093f * (s * s) - 1.282e-7f * (s * s * s));
    const float sig = sig25 * fexp(-phi);  // conductivity, S/m

    const float hz = frequency * 1.0e9f;
    const float x = two_pi * hz * taws;
    const float eswp = eswi + (esw0s - eswi) / (1.0f + x * x);
    const float eswd = x * (esw0s - eswi) / (1.0f + x * x) + sig / (two_pi * eps_0 * hz);
    return {eswp, -eswd};
}

}  // namespace tarven
