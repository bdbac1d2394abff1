#include "distributions/trunk_size.hpp"

#include "common/numbers.hpp"
#include "common/stop.hpp"

namespace tarven {

TrunkSizeClasses pdf_tr_size_setup(int size_code, float trunk_height, float trunk_diameter,
                                   const TrunkHistogram& hist) {
    if (!trunk_size_code_valid(size_code)) stop_with_error(trunk_size_code_error);
    TrunkSizeClasses c;
    c.ns1 = 1;
    if (size_code == 0) {
        c.ns2 = 1;
        c.s1(1) = trunk_height;
        c.s2(1) = trunk_diameter;
        c.pdfs1(1) = c.pdfs2(1) = c.ds1(1) = c.ds2(1) = 1.0f;
        return c;
    }
    c.ns2 = hist.bins;
    for (int i = 1; i <= hist.bins; ++i) {
        c.s2(i) = hist.diameter(i);
        c.pdfs2(i) = hist.density(i);
        c.ds2(i) = hist.width(i);
        c.pdfs1(i) = c.ds1(i) = 1.0f;
        c.s1(i) = trunk_hght_func(c.s2(i));
    }
    return c;
}

bool trunk_size_code_valid(int size_code) { return size_code == 0 || size_code == 1; }

float trunk_hght_func(float d) {
    constexpr float cutoff = 8.0f;  // cm
    constexpr float meand = 10.0f;  // cm, reference diameter of the larger trunks
    const float dbhcu = 0.00221f * (d * d * d);
    if (d < cutoff) return 0.683f * d + 0.1437f + 0.01517f * (d * d) - dbhcu;
    return fpow(10.0f, 0.8688f * flog10(meand + 0.0795f));
}

}  // namespace tarven
