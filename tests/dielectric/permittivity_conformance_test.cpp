// Every permittivity model of a passive medium, on a grid of its inputs over the ranges a deck
// uses them in: finite, a real part of at least 1 and a loss of at least 0. Each row of the
// table is a model with its grid; where a model breaks a property on part of the range that
// range is left out of its grid, with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dielectric/models.hpp"

namespace tarven {
namespace {

// eps' and the loss eps'' (positive for a passive medium, whatever sign convention the model
// returns it in), with the inputs that gave them.
struct Sample {
    std::string inputs;
    float real, loss;
};
using Samples = std::vector<Sample>;

// From 100 MHz to 100 GHz, the frequencies a deck may hold without a warning.
const std::vector<float> frequencies = {0.1f, 0.3f,  0.5f,  1.0f,  1.4f,  3.0f,  5.0f,  6.0f,
                                        8.0f, 10.0f, 13.0f, 18.0f, 25.0f, 40.0f, 60.0f, 100.0f};

// Fractions from `first` to `last` in steps of `step`.
std::vector<float> steps(float first, float last, float step) {
    std::vector<float> v;
    for (int k = 0; first + k * step <= last + 1e-4f; ++k) v.push_back(first + k * step);
    return v;
}

std::string describe(std::initializer_list<std::pair<const char*, float>> inputs) {
    std::ostringstream text;
    for (const auto& [name, value] : inputs) text << name << " " << value << " ";
    return text.str();
}

// Water temperatures of the deck's range, -5 to 60 C, and salinities from fresh to brine.
Samples water_samples() {
    Samples out;
    for (const float t : {-5.0f, 0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f})
        for (const float s : {0.0f, 5.0f, 20.0f, 35.0f, 40.0f, 60.0f, 100.0f})
            for (const float f : frequencies) {
                const cfloat eps = eps_water(t, s, f);
                out.push_back({describe({{"T", t}, {"S", s}, {"f", f}}), eps.real(), -eps.imag()});
            }
    return out;
}

// Vegetation temperatures -50 to 60 C. The moisture starts at 0.15 g/g: below 0.138 the free-water
// volume fraction of the model, mg (0.55 mg - 0.076), is negative, and with it the free water's
// loss, which makes the loss negative at 0.05 g/g at most frequencies of every temperature, and at
// 0.1 g/g at 100 MHz below freezing.
Samples vegetation_moisture_samples() {
    Samples out;
    for (const float mg : steps(0.15f, 0.9f, 0.05f))
        for (const float t : {-50.0f, -20.0f, 0.0f, 20.0f, 40.0f, 60.0f})
            for (const float f : frequencies) {
                const cfloat eps = epsveg_mg_1(mg, t, f);
                out.push_back({describe({{"mg", mg}, {"T", t}, {"f", f}}), eps.real(), -eps.imag()});
            }
    return out;
}

// The dry-density form holds on the whole range, dry densities 0.05 to 2 g/cm3 included.
Samples vegetation_density_samples() {
    Samples out;
    for (const float mg : steps(0.0f, 0.9f, 0.05f))
        for (const float rho : {0.05f, 0.2f, 0.5f, 1.0f, 1.5f, 2.0f})
            for (const float t : {-50.0f, 0.0f, 20.0f, 60.0f})
                for (const float f : frequencies) {
                    const cfloat eps = epsveg_mg_2(mg, rho, t, f);
                    out.push_back(
                        {describe({{"mg", mg}, {"rho", rho}, {"T", t}, {"f", f}}), eps.real(), -eps.imag()});
                }
    return out;
}

// Every texture (sand and clay by 10 %), temperatures above freezing. The polynomial model returns
// the loss positive. The moisture runs from 0.1 to 0.7 cm3/cm3: dry soil (mv = 0) has the
// constant term alone, whose loss is negative up to 1.4 GHz for half the textures (the clayey
// ones: from 45 % clay without sand) and at 6 to 18 GHz for a third to most of them; at
// mv = 0.05 the loss is negative for 80 % clay and more, and from mv = 0.75 up for pure sand.
Samples soil_samples() {
    Samples out;
    for (const float mv : steps(0.1f, 0.7f, 0.05f))
        for (float sand = 0.0f; sand <= 100.0f; sand += 10.0f)
            for (float clay = 0.0f; sand + clay <= 100.0f; clay += 10.0f)
                for (const float t : {0.1f, 20.0f, 60.0f})
                    for (const float f : frequencies) {
                        const cfloat eps = eps_soil(mv, sand, clay, f, t);
                        out.push_back(
                            {describe({{"mv", mv}, {"sand", sand}, {"clay", clay}, {"T", t}, {"f", f}}),
                             eps.real(), eps.imag()});
                    }
    return out;
}

// Every texture (the sandiest with the effective conductivity taken as 0 where its regression is
// negative), the whole moisture range and frequencies beyond the model's 0.3-1.3 GHz, where it warns. The
// bulk density starts at 0.5 g/cm3: the linear adjustment 1.15 x - 0.68 of the dry soil's real part takes it
// below 1 under about 0.43 g/cm3 (0.53 at 0.05 g/cm3), although any bulk density above 0 is accepted.
Samples soil_mixing_samples() {
    Samples out;
    for (const float mv : steps(0.0f, 0.9f, 0.1f))
        for (float sand = 0.0f; sand <= 100.0f; sand += 10.0f)
            for (float clay = 0.0f; sand + clay <= 100.0f; clay += 10.0f)
                for (const float rho_b : {0.5f, 1.0f, 1.4f, 1.8f, 2.2f, 2.6f}) {
                    for (const float t : {0.1f, 20.0f, 60.0f})
                        for (const float f : {0.1f, 0.3f, 0.44f, 0.8f, 1.3f, 5.0f, 20.0f, 100.0f}) {
                            const cfloat eps = eps_soil_mixing(mv, sand, clay, rho_b, f, t);
                            const std::string inputs = describe({{"mv", mv},
                                                                 {"sand", sand},
                                                                 {"clay", clay},
                                                                 {"rho_b", rho_b},
                                                                 {"T", t},
                                                                 {"f", f}});
                            out.push_back({inputs, eps.real(), eps.imag()});
                        }
                }
    return out;
}

struct PermittivityModel {
    const char* name;
    std::function<Samples()> samples;
};

const PermittivityModel permittivity_models[] = {
    {"water", water_samples},
    {"vegetation, moisture form", vegetation_moisture_samples},
    {"vegetation, dry-density form", vegetation_density_samples},
    {"soil, polynomial", soil_samples},
    {"soil, mixing", soil_mixing_samples},
};

TEST(PermittivityConformance, EveryModelIsPassiveOnItsGrid) {
    for (const PermittivityModel& model : permittivity_models) {
        SCOPED_TRACE(model.name);
        const Samples samples = model.samples();
        ASSERT_GT(samples.size(), 100u);
        int failures = 0;
        for (const Sample& s : samples) {
            const bool finite = std::isfinite(s.real) && std::isfinite(s.loss);
            if (finite && s.real >= 1.0f && s.loss >= 0.0f) continue;
            ADD_FAILURE() << s.inputs << ": eps' " << s.real << ", loss " << s.loss;
            if (++failures == 10) break;  // enough to see the pattern
        }
    }
}

}  // namespace
}  // namespace tarven
