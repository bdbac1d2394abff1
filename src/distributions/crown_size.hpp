#pragma once
// The size classes of a crown constituent: the deck's single size, the classes of a histogram
// or the nodes of a log-normal distribution on the 8-point quadrature of the normal
// distribution, each with its weight (its share of the constituent's number density).
#include <array>

#include "records/configuration.hpp"
#include "records/crown_constituents.hpp"

namespace tarven {

// The 8-point quadrature of the standard normal distribution (nodes: the roots of the degree-8
// polynomial orthogonal under the normal density, x^8 - 28 x^6 + 210 x^4 - 420 x^2 + 105;
// computed at 50 digits and rounded to double): sum_i w_i f(x_i) is the
// expectation of f(x) for x ~ N(0, 1), exactly for every polynomial f of degree up to 15.
// The weights sum to 1; nodes ascending.
struct NormalQuadrature {
    static constexpr int points = 8;
    std::array<double, points> node, weight;
};
inline constexpr NormalQuadrature normal_quadrature_8{
    {-4.1445471861258945, -2.8024858612875416, -1.636519042435108, -0.5390798113513751, 0.5390798113513751,
     1.636519042435108, 2.8024858612875416, 4.1445471861258945},
    {0.00011261453837536777, 0.009635220120788266, 0.11723990766175901, 0.37301225767907736,
     0.37301225767907736, 0.11723990766175901, 0.009635220120788266, 0.00011261453837536777}};

// One size class: its diameter (cm), its size (element 5 in the constituent's unit) and its
// share of the number density.
struct SizeClass {
    float diameter_cm = 0.0f, size = 0.0f, weight = 0.0f;
};

inline constexpr int max_crown_size_classes =
    max_size_classes > NormalQuadrature::points ? max_size_classes : NormalQuadrature::points;

struct CrownSizeClasses {
    int count = 0;
    std::array<SizeClass, max_crown_size_classes> classes{};
};

// The number-weighted mean diameter (cm) and size of a histogram's classes as read.
struct HistogramMeans {
    double diameter_cm = 0.0, size = 0.0;
};
HistogramMeans histogram_means(const CrownSizeDistribution& d);

// The size classes of a constituent of the deck's (swept) diameter and size:
// - no distribution: one class of weight 1 with the deck's values;
// - a histogram: its classes, with weights normalised to sum 1, each diameter and size scaled by
//   the deck's value over the histogram's number-weighted mean, so that the means are the deck's
//   values (a histogram whose means are the deck's values, to single precision, as read);
// - a log-normal: the 8 nodes of the quadrature, diameter d exp(spread x_i) about the deck's
//   diameter d as the median, the size in proportion to the diameter where `size_follows` (else
//   the deck's), weights those of the quadrature.
CrownSizeClasses crown_size_classes(const CrownSizeDistribution& d, float diameter_cm, float size,
                                    bool size_follows);

// The same for crown constituent `c` of the deck, from its distribution and group record.
CrownSizeClasses crown_size_classes(const Configuration& config, const Registry& reg,
                                    const CrownConstituent& c);

}  // namespace tarven
