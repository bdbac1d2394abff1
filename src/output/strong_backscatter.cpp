#include "output/strong_backscatter.hpp"

#include <array>
#include <cstdio>

namespace tarven {

namespace {

// The slots of sigma_0 in dB: 10..16 the terms, in the order of stokes_mats, then 2 the total,
// which is named only when no term exceeds the limit by itself.
struct DecibelSlot {
    int slot;
    const char* term;
};
constexpr std::array<DecibelSlot, 8> decibel_slots{{
    {10, "ground-crown-ground"},
    {11, "crown-ground"},
    {12, "ground-crown"},
    {13, "direct crown"},
    {14, "trunk-ground"},
    {15, "ground-trunk"},
    {16, "direct ground"},
    {2, "total"},
}};

// Element (receive, transmit), 1 v, 2 h.
struct Polarisation {
    int p, q;
    const char* name;
};
constexpr std::array<Polarisation, 4> polarisations{{{1, 1, "vv"}, {2, 2, "hh"}, {2, 1, "hv"}, {1, 2, "vh"}}};

}  // namespace

void tally_strong_backscatter(const OutputRecords& output, int combination, StrongBackscatterTally& tally) {
    float largest = first_order_limit_db;
    std::string where;
    for (const DecibelSlot& s : decibel_slots) {
        if (s.slot == 2 && !where.empty()) break;  // a term exceeds: name it, not the total
        for (const Polarisation& pol : polarisations) {
            const float db = output.sigma_0(s.slot)(pol.p, pol.q);
            if (db > largest) {  // never a NaN
                largest = db;
                where = std::string(pol.name) + " " + s.term;
            }
        }
    }
    if (where.empty()) return;
    if (++tally.combinations == 1) {
        tally.first_combination = combination;
        tally.first_db = largest;
        tally.first_where = where;
    }
}

std::string strong_backscatter_warning(const StrongBackscatterTally& tally) {
    if (tally.combinations == 0) return {};
    char limit[32], db[32];
    std::snprintf(limit, sizeof limit, "%+.0f", static_cast<double>(first_order_limit_db));
    std::snprintf(db, sizeof db, "%.1f", static_cast<double>(tally.first_db));
    return std::string("tarven: warning: sigma0 exceeds ") + limit + " dB in " + std::to_string(tally.combinations) +
           (tally.combinations == 1 ? " combination" : " combinations") + " (first: combination " +
           std::to_string(tally.first_combination) + ", " + db + " dB, " + tally.first_where +
           "); first-order transfer is not valid there";
}

}  // namespace tarven
