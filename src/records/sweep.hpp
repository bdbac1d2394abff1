#pragma once
// State of the nested loops over the swept variables and the derived radar quantities.
#include "common/farray.hpp"

namespace tarven {

inline constexpr int variable_count = 61;

// Named elements of l_flags.
namespace flag {
inline constexpr int varies(int j) { return j; }         // 1..61
inline constexpr int advanced(int j) { return 61 + j; }  // 62..122
inline constexpr int permittivity_stage = 123;
inline constexpr int ground_stage = 124;
inline constexpr int trunk_stage = 125;
inline constexpr int crown_stage = 126;
inline constexpr int first_recompute = 123;  // 123..174 are set and cleared as one block
inline constexpr int last_recompute = 174;
// Per-medium permittivity switches, by c_dielectric element 1..12.
inline constexpr int permittivity(int element) { return 123 + 4 * element; }
inline constexpr int trunk_scattering = 129;
inline constexpr int br1_scattering = 130, leaf_scattering = 134, needle_scattering = 138,
                     br2_scattering = 142, br3_scattering = 146, br4_scattering = 150, br5_scattering = 154,
                     br6_scattering = 158;
inline constexpr int first_cycle_done = 175;
}  // namespace flag

// The radar quantities of the current look angle and frequency.
struct Radar {
    float frequency = 0.0f;   // Hz
    float wavelength = 0.0f;  // free-space, m
    float k0 = 0.0f;          // free-space wavenumber, rad/m
    float theta = 0.0f;       // look angle from the vertical, rad
    float mu = 0.0f;          // cos theta
    float sin_theta = 0.0f;
};

struct SweepState {
    FArray2<int, variable_count, 2> i_nest;        // (j,1) label, (j,2) loop level (1 innermost)
    FArray2<int, variable_count, 2> i_count;       // (j,1) number of values, (j,2) current index
    FArray2<bool, variable_count, 2> l_flag_swap;  // (j,1) changed now, (j,2) advanced in previous call
    FArray<bool, 175> l_flags;
    Radar radar;
    FArray<bool, variable_count> step_this_together;  // shares its level with another variable
};

}  // namespace tarven
