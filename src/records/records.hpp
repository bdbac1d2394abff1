#pragma once
// Every record of a run, owned by the driver for the whole run.
#include "records/configuration.hpp"
#include "records/dielectric.hpp"
#include "records/layers.hpp"
#include "records/registry.hpp"
#include "records/sweep.hpp"

namespace tarven {

struct Records {
    Configuration config;
    Registry registry;
    DielectricRecords dielectric;
    SweepState sweep;
    LayerRecords crown;  // crown_eigen, crown_qs, crown_kappa, crown_ext, crown_prop_p, mmats
    LayerRecords trunk;  // trunk_eigen, trunk_qs, trunk_kappa, trunk_ext, trunk_prop_p, mmats_tr
};

}  // namespace tarven
