#include "distributions/crown_size.hpp"

#include <cmath>

namespace tarven {

namespace {

CrownSizeClasses single_size(float diameter_cm, float size) {
    CrownSizeClasses c;
    c.count = 1;
    c.classes[0] = {diameter_cm, size, 1.0f};
    return c;
}

// Scales `value` by target / mean; a mean that is the target (to single precision) keeps it.
float scaled_to(float value, double mean, float target) {
    if (static_cast<float>(mean) == target) return value;
    return static_cast<float>(static_cast<double>(target) * (static_cast<double>(value) / mean));
}

double weight_sum(const CrownSizeDistribution& d) {
    double sum = 0.0;
    for (int i = 1; i <= d.classes; ++i) sum += d.weight(i);
    return sum;
}

CrownSizeClasses histogram_classes(const CrownSizeDistribution& d, float diameter_cm, float size) {
    const HistogramMeans means = histogram_means(d);
    const double total = weight_sum(d);
    CrownSizeClasses c;
    c.count = d.classes;
    for (int i = 1; i <= d.classes; ++i) {
        c.classes[static_cast<std::size_t>(i - 1)] = {
            scaled_to(d.diameter(i), means.diameter_cm, diameter_cm), scaled_to(d.size(i), means.size, size),
            static_cast<float>(d.weight(i) / total)};
    }
    return c;
}

CrownSizeClasses lognormal_classes(const CrownSizeDistribution& d, float diameter_cm, float size,
                                   bool size_follows) {
    const NormalQuadrature& q = normal_quadrature_8;
    CrownSizeClasses c;
    c.count = NormalQuadrature::points;
    for (std::size_t i = 0; i < q.node.size(); ++i) {
        const double factor = std::exp(static_cast<double>(d.spread) * q.node[i]);
        c.classes[i] = {static_cast<float>(diameter_cm * factor),
                        size_follows ? static_cast<float>(size * factor) : size,
                        static_cast<float>(q.weight[i])};
    }
    return c;
}

}  // namespace

HistogramMeans histogram_means(const CrownSizeDistribution& d) {
    const double total = weight_sum(d);
    HistogramMeans m;
    for (int i = 1; i <= d.classes; ++i) {
        m.diameter_cm += d.weight(i) * static_cast<double>(d.diameter(i));
        m.size += d.weight(i) * static_cast<double>(d.size(i));
    }
    m.diameter_cm /= total;
    m.size /= total;
    return m;
}

CrownSizeClasses crown_size_classes(const CrownSizeDistribution& d, float diameter_cm, float size,
                                    bool size_follows) {
    switch (d.form) {
        case SizeForm::histogram: return histogram_classes(d, diameter_cm, size);
        case SizeForm::lognormal: return lognormal_classes(d, diameter_cm, size, size_follows);
        case SizeForm::none: break;
    }
    return single_size(diameter_cm, size);
}

CrownSizeClasses crown_size_classes(const Configuration& config, const Registry& reg,
                                    const CrownConstituent& c) {
    const Group<5>& g = group_of(reg, c);
    return crown_size_classes(config.crown_sizes(c.k), g.value(particle_element::diameter),
                              g.value(particle_element::size), size_follows_diameter(c));
}

}  // namespace tarven
