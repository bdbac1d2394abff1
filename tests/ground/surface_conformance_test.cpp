// Every rough-surface backscatter model, on one grid of permittivities, wavelengths, angles and
// surface statistics: finite values, non-negative co- and cross-polarised powers, the same
// cross-polarised power in hv and vh (reciprocity in backscatter), and no backscatter at all
// from a surface without dielectric contrast (permittivity 1), which every model defines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "ground/surface_models.hpp"

namespace tarven {
namespace {

struct SurfaceModel {
    int code;
    const char* name;
};
constexpr SurfaceModel surface_models[] = {{geometrical_optics, "geometrical optics"},
                                           {physical_optics, "physical optics"},
                                           {small_perturbation, "small perturbation"},
                                           {empirical_model, "empirical"}};

Mat4 backscatter(int code, cfloat eps, float wavelength, float theta_degrees, float s, float ls) {
    const float theta = theta_degrees * pi / 180.0f;
    const BackscatterGeometry g{pi - theta, 0.0f, theta, pi};
    const SurfaceStatistics stats{s, ls, fsqrt(2.0f) * s / ls};
    std::ostringstream out;
    Console console(out);
    return rough_surface_backscatter(code, eps, wavelength, g, stats, console);
}

float largest(const Mat4& m) {
    float big = 0.0f;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) big = std::max(big, std::fabs(m(i, j)));
    return big;
}

TEST(SurfaceConformance, EveryModelIsReciprocalAndNeedsContrast) {
    const cfloat permittivities[] = {
        {1.5f, 0.01f}, {3.2f, 0.1f}, {15.0f, 3.0f}, {30.0f, 10.0f}, {70.0f, 35.0f}};
    for (const SurfaceModel& model : surface_models)
        for (const float wavelength : {0.3f, 0.06f, 0.03f})
            for (const float theta : {0.0f, 10.0f, 30.0f, 50.0f, 70.0f, 85.0f})
                for (const float s : {0.001f, 0.01f, 0.05f})
                    for (const float ls : {0.01f, 0.1f, 1.0f}) {
                        SCOPED_TRACE(testing::Message()
                                     << model.name << ", wavelength " << wavelength << ", theta " << theta
                                     << ", s " << s << ", ls " << ls);
                        for (const cfloat eps : permittivities) {
                            const Mat4 m = backscatter(model.code, eps, wavelength, theta, s, ls);
                            for (int i = 1; i <= 4; ++i)
                                for (int j = 1; j <= 4; ++j) ASSERT_TRUE(std::isfinite(m(i, j))) << eps;
                            EXPECT_GE(m(1, 1), 0.0f) << eps;
                            EXPECT_GE(m(2, 2), 0.0f) << eps;
                            EXPECT_GE(m(1, 2), 0.0f) << eps;
                            EXPECT_NEAR(m(1, 2), m(2, 1), 1e-6f * largest(m)) << eps;
                        }
                        // Without contrast the reflection coefficients are zero to rounding (of the square
                        // roots of a permittivity of 1 + 0j): below 1e-9 of the backscatter of the
                        // weakest contrast of the grid.
                        const Mat4 none = backscatter(model.code, {1.0f, 0.0f}, wavelength, theta, s, ls);
                        const Mat4 weakest =
                            backscatter(model.code, permittivities[0], wavelength, theta, s, ls);
                        EXPECT_LE(largest(none), 1e-9f * largest(weakest));
                    }
}

}  // namespace
}  // namespace tarven
