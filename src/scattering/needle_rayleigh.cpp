#include "scattering/needle_rayleigh.hpp"

#include "scattering/rayleigh_spheroid.hpp"

namespace tarven {

CMat2 needle_rlgh_elpsd_scat_mat(const NeedleData& needle, float theta_i, float phi_i, float theta_s,
                                 float phi_s, float theta_n, float phi_n) {
    // Prolate spheroid: c along the axis (half the length), a = b across it (a quarter of the
    // diameter), each times 1.5^(1/3) (m).
    const float f = spheroid_volume_factor();
    const float r = needle.diameter_cm / 2.0f;
    const float c = (needle.length_cm / 200.0f) * f;
    const float a = (r / 200.0f) * f;
    const float b = a;
    const float volume = spheroid_volume(a, c);
    // A needle without volume (zero diameter) scatters nothing; its depolarisation integrals
    // would not be finite.
    if (volume == 0.0f) return CMat2{};

    // Depolarisation integral along the axis, from the eccentricity. A needle not longer than
    // half its diameter (e = 0 or imaginary) is refused by the callers.
    const float aspect2 = fpow(a / c, 2.0f);
    const float e = fsqrt(1.0f - aspect2);
    float a_along;
    if (e == 1.0f) {
        // So slender that 1 - (a/c)^2 rounds to 1 (a/c below about 1.7e-4): ln((1 - e)/(1 + e))
        // would be -inf. The slender-spheroid limit L_c = (a/c)^2 (ln(2c/a) - 1) neglects terms
        // of relative order (a/c)^2, below single precision there.
        const float l_along = aspect2 * (flog(2.0f * c / a) - 1.0f);
        a_along = 2.0f * l_along / (a * b * c);
    } else {
        a_along = -(flog((1.0f - e) / (1.0f + e)) + 2.0f * e) * (1.0f / fpow(c * e, 3.0f));
    }
    return rayleigh_spheroid_scat_mat(rayleigh_spheroid(a, c, volume, a_along), needle.k0, needle.eps,
                                      theta_i, phi_i, theta_s, phi_s, theta_n, phi_n);
}

}  // namespace tarven
