#include "ground/ground_layer.hpp"

#include <string>

#include "common/stage_memo.hpp"
#include "common/stop.hpp"
#include "ground/surface_models.hpp"
#include "polarimetry/polarimetry.hpp"

namespace tarven {

namespace {

// Horizontal and vertical Fresnel coefficients of the mean plane.
struct Fresnel {
    cfloat perpendicular;
    cfloat parallel;
};

Fresnel fresnel(cfloat eps_rel, float cos_theta, float sin_theta) {
    const cfloat c(cos_theta);
    const cfloat w = fcsqrt(eps_rel - sin_theta * sin_theta);
    const cfloat rperp = cdiv(c - w, c + w);
    const cfloat parallel_denominator = eps_rel * c + w;
    // A surface without permittivity (ice, which has no model) is a perfect reflector; at
    // normal incidence its parallel coefficient is 0/0 and takes that limit, -1.
    const cfloat rpar =
        parallel_denominator == cfloat(0.0f) ? cfloat(-1.0f) : cdiv(eps_rel * c - w, parallel_denominator);
    return {rperp, rpar};
}

// The surface and the values its backscatter model was given, for the report of series that
// ran out of terms.
std::string ground_inputs(const Registry& reg, const SweepState& sweep, cfloat eps_rel) {
    return "the ground: rms height (cm) " + list_directed(reg.surface.value(surface_element::rms_height)) +
           ", correlation length (cm) " +
           list_directed(reg.surface.value(surface_element::correlation_length)) +
           ", relative permittivity (" + list_directed(eps_rel.real()) + ", " +
           list_directed(eps_rel.imag()) + ") at " + list_directed(sweep.radar.frequency / 1.0e9f) +
           " GHz and look angle " + list_directed(reg.sensor.value(sensor_element::look_angle)) + " degrees";
}

}  // namespace

Mat4 ground_spec(cfloat eps_rel, float theta, float k0, float rms_height) {
    const float s = fsin(theta), c = fcos(theta);
    const Fresnel r = fresnel(eps_rel, c, s);
    const cfloat z = r.parallel * std::conj(r.perpendicular);
    const float rpar = fcabs(r.parallel), rperp = fcabs(r.perpendicular);
    // Coherent loss of a Gaussian rough surface; the rms height is given in cm.
    const float kh = 2.0f * k0 * 0.01f * rms_height * c;
    const float factor = fexp(-(kh * kh));
    Mat4 m;
    m(1, 1) = rpar * rpar * factor;
    m(2, 2) = rperp * rperp * factor;
    m(3, 3) = -z.real() * factor;
    m(4, 4) = -z.real() * factor;
    m(4, 3) = -z.imag() * factor;
    m(3, 4) = z.imag() * factor;
    return m;
}

float snow_layer(cfloat eps_snow, float theta_loc, float k0, float depth) {
    const cfloat n_s = fcsqrt(eps_snow);
    const float kappa_s = 2.0f * k0 * std::fabs(n_s.imag());  // power attenuation, 1/m
    return fexp(-2.0f * kappa_s * depth / fcos(theta_loc));
}

Mat4 ground_back(float theta, cfloat eps_rel, const Configuration& config, const Registry& reg,
                 const SweepState& sweep, Console& console) {
    if (config.surface_mod == 0) return Mat4{};
    if (config.l_surface_type(surface::soil)) {
        SurfaceStatistics stats;
        stats.s = reg.surface.value(surface_element::rms_height) / 100.0f;
        stats.ls = reg.surface.value(surface_element::correlation_length) / 100.0f;
        // A smooth surface has no slopes, whatever its correlation length.
        stats.m = stats.s == 0.0f ? 0.0f : fsqrt(2.0f) * stats.s / stats.ls;
        const BackscatterGeometry geometry{pi - theta, 0.0f, theta, pi};
        return flip_stokes(rough_surface_backscatter(config.surface_mod, eps_rel, sweep.radar.wavelength,
                                                     geometry, stats, console));
    }
    if (config.l_surface_type(surface::water)) return Mat4{};
    stop_with_error(50);
}

void ground_layer(const Registry& reg, const Configuration& config, const FArray<cfloat, 24>& c_dielectric,
                  const SweepState& sweep, GroundRecords& ground, Console& console,
                  UnconvergedSeries& series) {
    const auto& surface_type = config.l_surface_type;
    const float k0 = sweep.radar.k0;
    const float theta = sweep.radar.theta;
    const bool snow = surface_type(surface::snow) && reg.snow.value(snow_element::thickness) > 0.0f;
    const cfloat eps_soil = c_dielectric(medium::conjugate(medium::soil));
    const cfloat eps_water = c_dielectric(medium::conjugate(medium::water));
    float two_way_tau = 1.0f;

    if (snow) {
        const cfloat eps_snow = c_dielectric(medium::conjugate(medium::snow));
        if (surface_type(surface::soil)) {
            ground.eps_rel = cdiv(eps_soil, eps_snow);
        } else if (surface_type(surface::water)) {
            ground.eps_rel = cdiv(eps_water, eps_snow);
        } else {
            console.line(" ERROR in ground_layer --- bad surface type (a)");
        }
        if (ground.eps_rel.imag() < 0.0f) ground.eps_rel = std::conj(ground.eps_rel);
        // The real refraction angle in the lossy snow, of the planes of constant phase: with the
        // snow's wavenumber beta + i alpha = k0 sqrt(eps_snow), the vertical wavenumber is
        // sqrt((beta + i alpha)^2 - k0^2 sin^2 theta) = sqrt(q + i p), whose real part is
        // x = sqrt((sqrt(p^2 + q^2) + q) / 2), and tan theta_loc = k0 sin theta / x (Microwave
        // Remote Sensing: Active and Passive, vol. I, Addison-Wesley, 1981, ch. 2).
        const cfloat n_s = fcsqrt(eps_snow);
        const float alpha = std::fabs(k0 * n_s.imag());
        const float beta = std::fabs(k0 * n_s.real());
        const float sin_theta = sweep.radar.sin_theta;
        const float p = 2.0f * alpha * beta;
        const float q = beta * beta - alpha * alpha - (k0 * k0) * (sin_theta * sin_theta);
        const float y = k0 * sin_theta;
        const float x = fsqrt(fsqrt(p * p + q * q) + q) / fsqrt(2.0f);
        ground.theta_loc = fatan2(y, x);
        two_way_tau = snow_layer(eps_snow, ground.theta_loc, k0, reg.snow.value(snow_element::thickness));
    } else {
        if (surface_type(surface::soil)) {
            ground.eps_rel = eps_soil;
        } else if (surface_type(surface::water)) {
            ground.eps_rel = eps_water;
        } else {
            console.line(" ERROR in ground_layer --- bad surface type (b)");
        }
        ground.theta_loc = theta;
    }

    Mat4& specular = ground.r_ground_mats.specular;
    Mat4& backscatter = ground.r_ground_mats.backscatter;
    specular =
        ground_spec(ground.eps_rel, ground.theta_loc, k0, reg.surface.value(surface_element::rms_height));
    const SeriesTally before = console.series_lines();
    backscatter = ground_back(ground.theta_loc, ground.eps_rel, config, reg, sweep, console);
    series.add(console.series_lines() - before, [&] { return ground_inputs(reg, sweep, ground.eps_rel); });
    if (snow) {
        for (int j = 1; j <= 4; ++j) {
            for (int i = 1; i <= 4; ++i) {
                specular(i, j) *= two_way_tau;
                backscatter(i, j) *= two_way_tau;
            }
        }
    }
    ground.grnd_p_diff.specular = phase_diff(specular);
    ground.grnd_p_diff.backscatter = phase_diff(backscatter);
}

namespace {

// The bytes of every input ground_layer reads: the surface switches and model, the sensor, rough
// surface and snow values, the permittivities, the radar quantities, and what the records kept
// from the call before (used as they are on a surface that is neither soil nor water).
std::string ground_key(const Registry& reg, const Configuration& config,
                       const FArray<cfloat, 24>& c_dielectric, const SweepState& sweep,
                       const GroundRecords& ground) {
    std::string key = "ground";
    append_bytes(key, config.l_surface_type);
    append_bytes(key, config.surface_mod);
    append_bytes(key, reg.sensor.value);
    append_bytes(key, reg.surface.value);
    append_bytes(key, reg.snow.value);
    append_bytes(key, c_dielectric);
    append_bytes(key, sweep.radar);
    append_bytes(key, ground.eps_rel);
    append_bytes(key, ground.theta_loc);
    return key;
}

// What the memo keeps of the ground: its records after the call and the series lines it gave.
struct RememberedGround {
    GroundRecords ground;
    SeriesTally series;
};

}  // namespace

void ground_layer(const Registry& reg, const Configuration& config, const FArray<cfloat, 24>& c_dielectric,
                  const SweepState& sweep, GroundRecords& ground, Console& console, UnconvergedSeries& series,
                  StageMemo& memo) {
    bool recalled = false;
    const auto r = recall_or_compute<RememberedGround>(
        memo, [&] { return ground_key(reg, config, c_dielectric, sweep, ground); },
        [&] {
            const SeriesTally before = console.series_lines();
            ground_layer(reg, config, c_dielectric, sweep, ground, console, series);
            return RememberedGround{ground, console.series_lines() - before};
        },
        recalled);
    if (recalled) {
        ground = r.ground;
        series.add(r.series, [&] { return ground_inputs(reg, sweep, ground.eps_rel); });
    }
}

}  // namespace tarven
