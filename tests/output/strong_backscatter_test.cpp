// sigma0 above +10 dB is counted per combination over a run; the warning names how many and the
// first, with its largest term (the total only when no term exceeds by itself).
#include "output/strong_backscatter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/result_records.hpp"

namespace tarven {
namespace {

// sigma0 with every value, linear and in dB, at `db`.
OutputRecords all_at(float db) {
    OutputRecords out;
    for (int n = 0; n <= term_count; ++n) {
        for (int p = 1; p <= 2; ++p) {
            for (int q = 1; q <= 2; ++q) out.sigma_0.linear(n)(p, q) = out.sigma_0.db(n)(p, q) = db;
        }
    }
    return out;
}

struct Set {
    int n, p, q;  // n: 0 the total, 1..7 the terms
    float db;
};

struct TallyCase {
    const char* name;
    std::vector<Set> values;  // over a combination at -20 dB, missing terms at -999.99
    bool counted;
    float db;
    std::string where;
};

const TallyCase tally_cases[] = {
    {"nothing above", {{0, 1, 1, 9.9f}, {4, 2, 2, 10.0f}}, false, 0.0f, ""},
    {"a term in hh", {{0, 2, 2, 12.5f}, {4, 2, 2, 12.3f}, {7, 1, 1, 11.0f}}, true, 12.3f, "hh direct crown"},
    {"the largest of two terms", {{1, 1, 2, 10.5f}, {5, 2, 1, 15.0f}}, true, 15.0f, "hv trunk-ground"},
    {"the total alone", {{0, 1, 1, 10.4f}, {2, 1, 1, 8.0f}, {3, 1, 1, 8.0f}}, true, 10.4f, "vv total"},
    {"missing terms", {{6, 1, 2, missing_db}}, false, 0.0f, ""},
};

TEST(StrongBackscatter, CountsACombinationByItsLargestTerm) {
    for (const TallyCase& c : tally_cases) {
        SCOPED_TRACE(c.name);
        OutputRecords out = all_at(-20.0f);
        for (int m = 1; m <= term_count; ++m) out.sigma_0.term(m) = {};
        for (const Set& s : c.values) out.sigma_0.db(s.n)(s.p, s.q) = s.db;
        StrongBackscatterTally tally;
        tally_strong_backscatter(out.sigma_0, 4, tally);
        EXPECT_EQ(tally.combinations, c.counted ? 1 : 0);
        EXPECT_EQ(tally.first_where, c.where);
        if (c.counted) {
            EXPECT_EQ(tally.first_combination, 4);
            EXPECT_EQ(tally.first_db, c.db);
        }
    }
}

TEST(StrongBackscatter, OneWarningNamesTheCountAndTheFirst) {
    StrongBackscatterTally tally;
    EXPECT_EQ(strong_backscatter_warning(tally), "");
    tally_strong_backscatter(all_at(-5.0f).sigma_0, 1, tally);
    OutputRecords strong = all_at(-20.0f);
    strong.sigma_0.term_db(4)(2, 2) = 12.34f;
    tally_strong_backscatter(strong.sigma_0, 7, tally);
    EXPECT_EQ(
        strong_backscatter_warning(tally),
        "tarven: warning: sigma0 exceeds +10 dB in 1 combination (first: combination 7, 12.3 dB, hh direct "
        "crown); first-order transfer is not valid there");
    tally_strong_backscatter(all_at(30.0f).sigma_0, 8, tally);
    tally_strong_backscatter(all_at(11.0f).sigma_0, 9, tally);
    EXPECT_EQ(
        strong_backscatter_warning(tally),
        "tarven: warning: sigma0 exceeds +10 dB in 3 combinations (first: combination 7, 12.3 dB, hh direct "
        "crown); first-order transfer is not valid there");
}

}  // namespace
}  // namespace tarven
