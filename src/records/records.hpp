#pragma once
// Every record of a run, owned by the driver for the whole run.
#include "records/configuration.hpp"
#include "records/dielectric.hpp"
#include "records/ground.hpp"
#include "records/layers.hpp"
#include "records/registry.hpp"
#include "records/solution.hpp"
#include "records/sweep.hpp"

namespace tarven {

struct Records {
    Configuration config;
    Registry registry;
    DielectricRecords dielectric;
    SweepState sweep;
    GroundRecords ground;
    TrunkRecords
        trunk;  // trunk_phase, trunk_m_mat, trunk_spec_p; layer: trunk_eigen, trunk_qs, ..., mmats_tr
    CrownRecords crown;  // crown_phase, crown_spec_p; layer: crown_eigen, crown_qs, ..., mmats
    SolutionRecords solution;
    OutputRecords output;
};

}  // namespace tarven
