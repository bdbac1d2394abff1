#include "output/strong_backscatter.hpp"

#include <array>
#include <cstdio>

namespace tarven {

namespace {

// The terms of sigma_0 in dB (Sigma0::db), 1..7 in the order of stokes_mats, then 0 the total,
// which is named only when no term exceeds the limit by itself.
struct DecibelTerm {
    int n;
    const char* term;
};
constexpr std::array<DecibelTerm, 8> decibel_terms{{
    {1, "ground-crown-ground"},
    {2, "crown-ground"},
    {3, "ground-crown"},
    {4, "direct crown"},
    {5, "trunk-ground"},
    {6, "ground-trunk"},
    {7, "direct ground"},
    {0, "total"},
}};

// Element (receive, transmit), 1 v, 2 h.
struct Polarisation {
    int p, q;
    const char* name;
};
constexpr std::array<Polarisation, 4> polarisations{{{1, 1, "vv"}, {2, 2, "hh"}, {2, 1, "hv"}, {1, 2, "vh"}}};

}  // namespace

void tally_strong_backscatter(const Sigma0& sigma_0, int combination, StrongBackscatterTally& tally) {
    float largest = first_order_limit_db;
    std::string where;
    for (const DecibelTerm& s : decibel_terms) {
        if (s.n == 0 && !where.empty()) break;  // a term exceeds: name it, not the total
        for (const Polarisation& pol : polarisations) {
            const float db = sigma_0.db(s.n)(pol.p, pol.q);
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
    return std::string("tarven: warning: sigma0 exceeds ") + limit + " dB in " +
           std::to_string(tally.combinations) + (tally.combinations == 1 ? " combination" : " combinations") +
           " (first: combination " + std::to_string(tally.first_combination) + ", " + db + " dB, " +
           tally.first_where + "); first-order transfer is not valid there";
}

}  // namespace tarven
