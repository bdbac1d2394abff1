#include "distributions/trunk_size.hpp"

#include "common/numbers.hpp"
#include "common/stop.hpp"

namespace tarven {

TrunkSizeClasses pdf_tr_size_setup(int size_code, float trunk_height, float trunk_diameter,
                                   const TrunkHistogram& hist) {
    if (!trunk_size_code_valid(size_code)) stop_with_error(trunk_size_code_error);
    TrunkSizeClasses c;
    c.height_count = 1;
    if (size_code == 0) {
        c.diameter_count = 1;
        c.height(1) = trunk_height;
        c.diameter(1) = trunk_diameter;
        c.height_weight(1) = c.diameter_density(1) = c.height_width(1) = c.diameter_width(1) = 1.0f;
        return c;
    }
    c.diameter_count = hist.bins;
    for (int i = 1; i <= hist.bins; ++i) {
        c.diameter(i) = hist.diameter(i);
        c.diameter_density(i) = hist.density(i);
        c.diameter_width(i) = hist.width(i);
        c.height_weight(i) = c.height_width(i) = 1.0f;
        c.height(i) = trunk_height_of_diameter(c.diameter(i));
    }
    return c;
}

bool trunk_size_code_valid(int size_code) { return size_code == 0 || size_code == 1; }

float trunk_height_of_diameter(float d) {
    constexpr float cutoff = 8.0f;  // cm
    constexpr float meand = 10.0f;  // cm, reference diameter of the larger trunks
    const float dbhcu = 0.00221f * (d * d * d);
    if (d < cutoff) return 0.683f * d + 0.1437f + 0.01517f * (d * d) - dbhcu;
    return fpow(10.0f, 0.8688f * flog10(meand + 0.0795f));
}

}  // namespace tarven
