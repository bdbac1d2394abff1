// The semi-empirical dielectric mixing model of moist soil for 0.3 to 1.3 GHz: "Dielectric
// properties of soils in the 0.3-1.3-GHz range", IEEE Trans. Geosci. Remote Sens. 33(3), 803-807,
// 1995, doi:10.1109/36.387598, with its correction in 33(6), 1340, of the same year
// (doi:10.1109/36.477187). It extends to these frequencies the dielectric mixing model of wet
// soil of IEEE Trans. Geosci. Remote Sens. GE-23(1), 35-46, 1985, doi:10.1109/TGRS.1985.289498.
#include <algorithm>

#include "common/stop.hpp"
#include "dielectric/models.hpp"

namespace tarven {

float soil_mixing_conductivity_regression(float sand, float clay, float bulk_density) {
    // The effective conductivity as corrected, with sand and clay as mass fractions.
    const float s = sand / 100.0f, c = clay / 100.0f;
    return 0.0467f + 0.2204f * bulk_density - 0.4111f * s + 0.6614f * c;
}

float soil_mixing_conductivity(float sand, float clay, float bulk_density) {
    return std::max(soil_mixing_conductivity_regression(sand, clay, bulk_density), 0.0f);
}

cfloat eps_soil_mixing(float mv, float sand, float clay, float bulk_density, float frequency,
                       float temperature) {
    // The free water in the pores freezes: the model has no frozen soil, as the polynomial one.
    if (!(temperature > 0.0f)) stop_with_error(40);
    const float s = sand / 100.0f;  // mass fractions
    const float c = clay / 100.0f;
    const float rho_b = bulk_density;
    const float rho_s = soil_solid_density;
    const float alpha = 0.65f;
    const float eps_0 = 8.854e-12f;  // permittivity of free space, F/m, as in the water model
    const float two_pi = 2.0f * pi;

    // Permittivity of the solid particles (the 1985 mixing model, GE-23(1), 35-46): about 4.69.
    const float solid_root = 1.01f + 0.44f * rho_s;
    const float eps_solid = solid_root * solid_root - 0.062f;

    // Texture-dependent exponents of the water term.
    const float beta_real = 1.2748f - 0.519f * s - 0.152f * c;
    const float beta_imag = 1.33797f - 0.603f * s - 0.166f * c;

    // Effective conductivity of the soil water at 0.3-1.3 GHz, S/m; 0 where its regression is negative.
    const float sigma_eff = soil_mixing_conductivity(sand, clay, rho_b);

    // Free water: a Debye relaxation of pure water at the soil temperature.
    const float eps_w0 = pure_water_static_permittivity(temperature);
    const float eps_w_inf = 4.9f;
    const float hz = frequency * 1.0e9f;
    const float x = two_pi * hz * pure_water_relaxation_time(temperature);  // 2 pi f tau_w
    const float debye = (eps_w0 - eps_w_inf) / (1.0f + x * x);
    const float eps_fw_real = eps_w_inf + debye;

    // The dry soil: the solid particles in air, the water terms absent.
    const float dry = 1.0f + rho_b / rho_s * (fpow(eps_solid, alpha) - 1.0f);
    if (!(mv > 0.0f)) {
        // The linear adjustment of the real part at 0.3-1.3 GHz.
        return {1.15f * fpow(dry, 1.0f / alpha) - 0.68f, 0.0f};
    }

    // The conduction loss of the water, with the conductivity referred to the pore water
    // by (rho_s - rho_b) / (rho_s mv).
    const float eps_fw_imag = x * debye + sigma_eff / (two_pi * eps_0 * hz) * (rho_s - rho_b) / (rho_s * mv);

    // The real part of the mixture, adjusted linearly at 0.3-1.3 GHz.
    const float mixture_real = dry + fpow(mv, beta_real) * fpow(eps_fw_real, alpha) - mv;
    const float eps_real = 1.15f * fpow(mixture_real, 1.0f / alpha) - 0.68f;
    // The loss of the mixture.
    const float eps_imag = fpow(fpow(mv, beta_imag) * fpow(eps_fw_imag, alpha), 1.0f / alpha);
    return {eps_real, eps_imag};
}

}  // namespace tarven
