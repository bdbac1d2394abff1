#pragma once
// Every record of a run, owned by the driver for the whole run.
#include "records/configuration.hpp"
#include "records/dielectric.hpp"
#include "records/registry.hpp"
#include "records/sweep.hpp"

namespace tarven {

struct Records {
    Configuration config;
    Registry registry;
    DielectricRecords dielectric;
    SweepState sweep;
};

}  // namespace tarven
