#include "run/biomass_bound.hpp"

#include <cmath>
#include <memory>

#include "common/console.hpp"
#include "common/stop.hpp"
#include "input/swept_values.hpp"
#include "layers/stand_biomass.hpp"

namespace tarven {

namespace {

// The value of largest magnitude of every element of `g`, as its current value.
template <class G>
void at_largest(G& g) {
    for (int e = 1; e <= static_cast<int>(G::elements); ++e) {
        float largest = g.value(e);
        walk_values(g, e, [&](int, float v) {
            if (std::abs(v) > std::abs(largest)) largest = v;
            return true;
        });
        g.value(e) = largest;
    }
}

// Whether stand_biomass stops for `registry`.
bool beyond_precision(const Configuration& config, const Registry& registry) {
    try {
        stand_biomass(config, registry);
        return false;
    } catch (const Stop&) {
        return true;
    }
}

}  // namespace

void refuse_biomass_beyond_precision(const Records& records, const CycleSwitches& cycle) {
    auto bound = std::make_unique<Registry>(records.registry);
    for (Group<3>* g : {&bound->canopy, &bound->trunk}) at_largest(*g);
    for (Group<5>* g : {&bound->leaf, &bound->ndl, &bound->br1, &bound->br2, &bound->br3, &bound->br4,
                        &bound->br5, &bound->br6})
        at_largest(*g);
    if (!beyond_precision(records.config, *bound)) return;
    // A sweep short enough to walk stops at its first combination beyond; a longer one, or one
    // whose largest values come together in none of its combinations, at the bound.
    constexpr long long walked = 100000;
    auto walk = std::make_unique<Records>(records);
    CycleSwitches at = cycle;
    DiscardingConsole quiet;
    for (long long k = 1;; ++k) {
        stand_biomass(walk->config, walk->registry);  // stops there
        if (!at.more_combinations) return;
        if (k == walked) break;
        next_combination(at, *walk, quiet.console);
    }
    stand_biomass(records.config, *bound);
}

}  // namespace tarven
