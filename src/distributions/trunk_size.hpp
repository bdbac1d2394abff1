#pragma once
// Trunk size classes for the size-averaged trunk scattering: either the single default trunk
// or the classes of the trunk diameter histogram, each with the height that follows from its
// diameter.
#include "common/farray.hpp"
#include "records/configuration.hpp"

namespace tarven {

// Class i of the diameter distribution carries its own height s1(i); heights are not sampled
// separately (ns1 is 1, pdfs1 and ds1 are 1).
struct TrunkSizeClasses {
    int ns1 = 0, ns2 = 0;                            // numbers of height and diameter classes
    FArray<float, max_histogram_bins> s1, s2;        // height (m) and diameter (cm) of each class
    FArray<float, max_histogram_bins> pdfs1, pdfs2;  // height weight and diameter density
    FArray<float, max_histogram_bins> ds1, ds2;      // height class width (1) and diameter class width (cm)
};

// Size code 0: one class of the given height (m) and diameter (cm) with unit weights and
// widths; the histogram is not read. Size code 1: the histogram classes with their densities
// and widths as read, heights from trunk_hght_func. Any other code stops the run with error 115.
TrunkSizeClasses pdf_tr_size_setup(int size_code, float trunk_height, float trunk_diameter,
                                   const TrunkHistogram& hist);

// Whether the trunk layer averages over size classes (trunk distribution code 1 or 2) rather
// than taking the single trunk: only then is the size code read.
inline bool trunks_size_averaged(const Configuration& config) {
    return config.l_configure(configure::distribution_1(constituent::trunk)) ||
           config.l_configure(configure::size_distribution(constituent::trunk));
}

// Whether pdf_tr_size_setup knows the size code (0 or 1), and the error of one it does not.
bool trunk_size_code_valid(int size_code);
inline constexpr int trunk_size_code_error = 115;

// Trunk height (m) for a diameter d (cm): a cubic in d below 8 cm; from 8 cm upwards the
// height of the 10 cm reference diameter, 7.44368 m.
float trunk_hght_func(float d);

}  // namespace tarven
