#pragma once
// Trunk size classes for the size-averaged trunk scattering: either the single default trunk
// or the classes of the trunk diameter histogram, each with the height that follows from its
// diameter.
#include "common/farray.hpp"
#include "records/configuration.hpp"

namespace tarven {

// Class i of the diameter distribution carries its own height height(i); heights are not sampled
// separately (one height class, of weight and width 1).
struct TrunkSizeClasses {
    int height_count = 0, diameter_count = 0;            // numbers of height and diameter classes
    FArray<float, max_histogram_bins> height, diameter;  // height (m) and diameter (cm) of each class
    FArray<float, max_histogram_bins> height_weight;     // 1
    FArray<float, max_histogram_bins> diameter_density;  // density per unit diameter (1 for one trunk)
    FArray<float, max_histogram_bins> height_width;      // 1
    FArray<float, max_histogram_bins> diameter_width;    // class width (cm; 1 for one trunk)
};

// Size code 0: one class of the given height (m) and diameter (cm) with unit weights and
// widths; the histogram is not read. Size code 1: the histogram classes with their densities
// and widths as read, heights from trunk_height_of_diameter. Any other code stops the run with error 115.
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

// Trunk height (m) for a diameter d (cm): below 8 cm the cubic
//   h = 0.683 d + 0.1437 + 0.01517 d^2 - 0.00221 d^3,
// from 8 cm upwards the allometric h = 10^(0.8688 log10(d_ref + 0.0795)) of the reference
// diameter d_ref = 10 cm, 7.44368 m, whatever d: a height law of the model, kept as it defines it.
float trunk_height_of_diameter(float d);

}  // namespace tarven
