// The look-up-table retrieval on tables made up for the test, whose posterior is known: a
// quantity that sigma0 follows linearly (a Gaussian posterior of known width), a cost with two
// basins, fewer measurements than unknowns, a quantity the data leave about as uncertain as the
// table's grid does, and the observation files' refusals.
#include "retrieval/lookup_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tarven {
namespace {

// A table over x (0 to 1 by `step`) and y (0 to 1 by 0.05): hh = hh(x, y), vv = vv(x, y), the
// cross-polarised terms absent.
template <class Hh, class Vv>
LookupTable made_up(double step, Hh hh, Vv vv) {
    LookupTable t;
    const auto values = [](double s) {
        std::vector<double> v;
        for (int i = 0; i * s <= 1.0 + 1e-9; ++i) v.push_back(i * s);
        return v;
    };
    const std::vector<double> x = values(step), y = values(0.05);
    t.dimensions.push_back({"x", x.size(), {"x"}, {x}});
    t.dimensions.push_back({"y", y.size(), {"y", "y_twice"}, {y, {}}});
    for (const double v : y) t.dimensions.back().values[1].push_back(2 * v);
    const float none = std::nanf("");
    for (const double a : x) {
        for (const double b : y) {
            t.total_db.insert(t.total_db.end(),
                              {static_cast<float>(vv(a, b)), none, none, static_cast<float>(hh(a, b))});
            t.biomass.push_back(static_cast<float>(100 * b));
        }
    }
    return t;
}

Channel channel(int received, int transmitted, double db, double sigma) {
    Channel c;
    c.received = received;
    c.transmitted = transmitted;
    c.sigma0_db = db;
    c.uncertainty_db = sigma;
    return c;
}

const QuantityEstimate& estimate(const Retrieval& r, const std::string& name) {
    for (const QuantityEstimate& q : r.quantities) {
        if (q.name == name) return q;
    }
    throw std::logic_error("no estimate of " + name);
}

TEST(LookupTableRetrieval, ALinearModelGivesTheGaussianPosterior) {
    // hh = 10 x + 2 y, vv = -4 x + 8 y: two measurements, two unknowns, a unique answer. With
    // sigma 0.5 dB, the posterior of (x, y) is Gaussian with covariance (J^T J / sigma^2)^-1.
    const LookupTable t = made_up(
        0.002, [](double x, double y) { return 10 * x + 2 * y; },
        [](double x, double y) { return -4 * x + 8 * y; });
    const double x0 = 0.4, y0 = 0.6, sigma = 0.5;
    const Observation o{"one",
                        {channel(1, 1, 10 * x0 + 2 * y0, sigma), channel(0, 0, -4 * x0 + 8 * y0, sigma)}};
    const Retrieval r = retrieve(t, o);
    // J = [[10, 2], [-4, 8]]; J^T J = [[116, -12], [-12, 68]]; det = 7744.
    const double var_x = sigma * sigma * 68.0 / 7744.0, var_y = sigma * sigma * 116.0 / 7744.0;
    EXPECT_NEAR(estimate(r, "x").best, x0, 1e-9);
    EXPECT_NEAR(estimate(r, "x").mean, x0, 0.002);
    EXPECT_NEAR(estimate(r, "x").sd, std::sqrt(var_x), 0.02 * std::sqrt(var_x));
    // y's grid (0.05) is as coarse as its posterior width: the sums over it still give both.
    EXPECT_NEAR(estimate(r, "y").mean, y0, 0.01);
    EXPECT_NEAR(estimate(r, "y").sd, std::sqrt(var_y), 0.1 * std::sqrt(var_y));
    EXPECT_NEAR(estimate(r, "y_twice").mean, 2 * estimate(r, "y").mean, 1e-9);
    EXPECT_NEAR(r.biomass->mean, 100 * estimate(r, "y").mean, 1e-4);
    EXPECT_NEAR(r.chi2, 0.0, 1e-6);
    EXPECT_EQ(r.degrees_of_freedom, 0);
    EXPECT_FALSE(r.chi2_per_dof.has_value());
    EXPECT_EQ(r.minima, 1);
    EXPECT_FALSE(r.not_determined);
}

// A valley whose floor a coarse grid samples up and down, by less than the separating ridge: one
// minimum, not one per dip. hh = 5 y + 1.5 |sin(5 pi x)| on x steps of 0.1 is 5 y at x = 0, 0.2, ...,
// 1 and 1.5 dB above it between: chi-squared 9 there at 0.5 dB, above the depth of a minimum (4)
// and below the ridge (16).
TEST(LookupTableRetrieval, AValleySampledUpAndDownBelowTheRidgeIsOneMinimum) {
    const auto hh = [](double x, double y) { return 5 * y + 1.5 * std::fabs(std::sin(5 * M_PI * x)); };
    const auto vv = [](double, double y) { return 5 * y; };
    const Retrieval r =
        retrieve(made_up(0.1, hh, vv), {"valley", {channel(1, 1, 2.5, 0.5), channel(0, 0, 2.5, 0.5)}});
    EXPECT_EQ(r.minima, 1);
    EXPECT_NEAR(estimate(r, "y").best, 0.5, 1e-9);
}

TEST(LookupTableRetrieval, TwoBasinsOrTooFewMeasurementsAreNotDetermined) {
    // hh = 40 (x - 0.5)^2 + 5 y: x and 1 - x fit alike, with a ridge between them.
    const auto hh = [](double x, double y) { return 40 * (x - 0.5) * (x - 0.5) + 5 * y; };
    const auto vv = [](double, double y) { return 5 * y; };
    const LookupTable t = made_up(0.01, hh, vv);
    const Observation twin{"twin", {channel(1, 1, hh(0.1, 0.5), 0.5), channel(0, 0, vv(0.1, 0.5), 0.5)}};
    const Retrieval r = retrieve(t, twin);
    EXPECT_EQ(r.minima, 2);
    EXPECT_TRUE(r.not_determined);
    EXPECT_NEAR(estimate(r, "x").mean, 0.5, 0.01);  // halfway: the posterior is the two basins
    EXPECT_EQ(r.trade_off, "x and y");
    // One measurement of two unknowns.
    const Retrieval one = retrieve(t, {"one", {channel(0, 0, vv(0.3, 0.5), 0.5)}});
    EXPECT_EQ(one.degrees_of_freedom, -1);
    EXPECT_TRUE(one.not_determined);
    // The same unknowns measured twice over, well determined: a single basin.
    const LookupTable linear = made_up(
        0.01, [](double x, double y) { return 10 * x + y; }, [](double x, double y) { return x + 10 * y; });
    const Retrieval fine = retrieve(linear, {"fine", {channel(1, 1, 5.5, 0.5), channel(0, 0, 5.5, 0.5)}});
    EXPECT_FALSE(fine.not_determined);
    EXPECT_NEAR(estimate(fine, "x").best, 0.5, 1e-9);
}

// A table over x in {0, 1} alone: hh 0 dB at x = 0 and `step_db` at x = 1, the biomass 100 x.
LookupTable two_valued(double step_db) {
    LookupTable t;
    t.dimensions.push_back({"x", 2, {"x"}, {{0.0, 1.0}}});
    const float none = std::nanf("");
    t.total_db = {none, none, none, 0.0f, none, none, none, static_cast<float>(step_db)};
    t.biomass = {0.0f, 100.0f};
    return t;
}

TEST(LookupTableRetrieval, AQuantityIsNotDeterminedWhereItsPosteriorSpreadExceedsHalfItsPrior) {
    // hh = 0 measured with sigma 1 dB on two_valued(d): the posterior of x is two-valued, with
    // p(x = 1) = 1 / (1 + exp(d^2 / 2)) and sd sqrt(p (1 - p)); the flat prior's sd is 0.5. The
    // sd is half the prior's where p (1 - p) = 1/16, i.e. exp(d^2 / 2) = (2 + sqrt 3)^2:
    // d = 2 sqrt(ln(2 + sqrt 3)), about 2.295 dB.
    const double edge = 2.0 * std::sqrt(std::log(2.0 + std::sqrt(3.0)));
    const struct {
        const char* what;
        double step_db;
        bool flagged;
        const char* undetermined;
    } cases[] = {
        {"no step: the data say nothing", 0.0, true, "x biomass"},
        {"just short of the edge", 0.99 * edge, true, "x biomass"},
        {"just beyond the edge", 1.01 * edge, false, ""},
        {"a large step", 10.0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Retrieval r = retrieve(two_valued(c.step_db), {"one", {channel(1, 1, 0.0, 1.0)}});
        const double d = static_cast<float>(c.step_db);  // as the table holds it
        const double p = 1.0 / (1.0 + std::exp(d * d / 2.0));
        EXPECT_NEAR(estimate(r, "x").sd, std::sqrt(p * (1.0 - p)), 1e-12);
        EXPECT_DOUBLE_EQ(estimate(r, "x").prior_sd, 0.5);
        EXPECT_DOUBLE_EQ(r.biomass->prior_sd, 50.0);
        EXPECT_EQ(r.minima, 1);  // one measurement, one unknown: only the new test can flag it
        EXPECT_EQ(r.degrees_of_freedom, 0);
        EXPECT_EQ(r.not_determined, c.flagged);
        EXPECT_EQ(r.undetermined_quantities, c.undetermined);
        EXPECT_EQ(r.trade_off, "");  // kept for several minima and too few measurements
    }
}

TEST(LookupTableRetrieval, AQuantityTheTableDoesNotVaryIsNeitherDeterminedNorUndetermined) {
    // hh = 10 y, vv = 8 y: x changes nothing and keeps its prior spread; y is well determined.
    // Neither z, a dimension of one value, nor y_constant, stepped with y at one value, is named:
    // their posterior spread, a few units in the last place from the weighted sums, is no sign
    // of undetermined data.
    LookupTable t = made_up(
        0.05, [](double, double y) { return 10 * y; }, [](double, double y) { return 8 * y; });
    t.dimensions.back().quantities.push_back("y_constant");
    t.dimensions.back().values.push_back(std::vector<double>(t.dimensions.back().size, 0.1));
    t.dimensions.insert(t.dimensions.begin(), {"z", 1, {"z"}, {{0.3}}});  // entries unchanged
    const double y0 = 0.5;
    const Retrieval r =
        retrieve(t, {"flat in x",
                     {channel(1, 1, 10 * y0, 0.5), channel(0, 0, 8 * y0, 0.5), channel(1, 1, 10 * y0, 0.5)}});
    EXPECT_EQ(r.degrees_of_freedom, 0);
    EXPECT_EQ(r.minima, 1);
    EXPECT_TRUE(r.not_determined);
    EXPECT_EQ(r.undetermined_quantities, "x");
    EXPECT_EQ(r.trade_off, "");
    EXPECT_EQ(estimate(r, "z").prior_sd, 0.0);
    EXPECT_EQ(estimate(r, "y_constant").prior_sd, 0.0);
    // x's posterior is its prior: 21 values 0 to 1 evenly, sd 0.05 sqrt((21^2 - 1) / 12).
    EXPECT_NEAR(estimate(r, "x").prior_sd, 0.05 * std::sqrt(440.0 / 12.0), 1e-12);
    EXPECT_NEAR(estimate(r, "x").sd, estimate(r, "x").prior_sd, 1e-12);
}

TEST(LookupTableRetrieval, TheUndeterminedQuantitiesAreTheLastCsvColumn) {
    Retrieval plain;
    plain.id = "a";
    plain.not_determined = true;
    plain.undetermined_quantities = "x biomass";
    Retrieval refined = plain;
    refined.id = "b";
    refined.refined = Refinement{{"x"}, {0.25}, {0.5}, {{1.0}}, 1.5, 7};
    const std::string one = retrievals_csv({plain});
    EXPECT_EQ(one.substr(0, one.find("\r\n")),
              "observation,channels,chi2,degrees_of_freedom,chi2_per_dof,minima,not_determined,trade_off,"
              "undetermined_quantities");
    EXPECT_EQ(one.substr(one.find("\r\n") + 2), "a,0,0,0,,0,true,,x biomass\r\n");
    // The refinement's columns keep their places before it.
    const std::string two = retrievals_csv({plain, refined});
    EXPECT_EQ(two.substr(0, two.find("\r\n")),
              "observation,channels,chi2,degrees_of_freedom,chi2_per_dof,minima,not_determined,trade_off,"
              "x_refined,x_refined_se,refined_chi2,refined_evaluations,undetermined_quantities");
    EXPECT_NE(two.find("\r\nb,0,0,0,,0,true,,0.25,0.5,1.5,7,x biomass\r\n"), std::string::npos) << two;
}

TEST(LookupTableRetrieval, ObservationsFixTheDimensionsTheyName) {
    const LookupTable t = made_up(
        0.1, [](double x, double y) { return 10 * x + 2 * y; },
        [](double x, double y) { return -4 * x + 8 * y; });
    const std::string csv =
        "observation,x,sigma0_hh_db,sigma0_vv_db,uncertainty_vv_db\r\n"
        "a,0.3,4,,\r\n"
        "a,0.7,,5,0.25\r\n"
        "b,,3.2,,\r\n";
    const std::vector<Observation> obs = read_observations(csv, "obs.csv", t, 0.5);
    ASSERT_EQ(obs.size(), 2u);
    ASSERT_EQ(obs[0].channels.size(), 2u);
    EXPECT_EQ(obs[0].channels[0].fixed, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}}));
    EXPECT_EQ(obs[0].channels[1].uncertainty_db, 0.25);
    EXPECT_EQ(obs[0].channels[0].uncertainty_db, 0.5);
    EXPECT_EQ(obs[0].channels[1].received, 0);
    // Observation a fixes x in both rows: only y is retrieved, from the hh at x = 0.3.
    const Retrieval r = retrieve(t, obs[0]);
    ASSERT_EQ(r.quantities.size(), 2u);  // y and y_twice
    EXPECT_EQ(r.quantities[0].name, "y");
    EXPECT_EQ(r.degrees_of_freedom, 1);

    const struct {
        const char* csv;
        const char* message;
    } refused[] = {
        {"observation,z,sigma0_hh_db\n", "obs.csv:1: column z is not one of"},
        {"observation,sigma0_hx_db\n", "obs.csv:1: column sigma0_hx_db: no such polarisation"},
        {"observation,x,sigma0_hh_db\na,0.35,1\n", "obs.csv:2: x: x 0.35 is not a value of the table"},
        {"observation,sigma0_hh_db\na,loud\n", "obs.csv:2: sigma0_hh_db: \"loud\" is not a number"},
        {"observation,sigma0_hh_db,uncertainty_db\na,1,0\n",
         "obs.csv:2: sigma0_hh_db: its uncertainty must be above 0"},
        {"observation,sigma0_hh_db,sigma0_hh_db\na,1,2\n", "obs.csv:1: column sigma0_hh_db appears twice"},
        {"observation,sigma0_hh_db\na,1,2\n", "obs.csv:2: the row has 3 fields, the header 2"},
        {"observation,x,sigma0_hh_db\na,1\n", "obs.csv:2: the row has 2 fields, the header 3"},
        {"observation,sigma0_hh_db\n\"a,1\n", "obs.csv:2: a quoted field is not closed on its line"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.csv);
        try {
            read_observations(c.csv, "obs.csv", t, 0.5);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace tarven
