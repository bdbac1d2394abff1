// The look-up-table retrieval on tables made up for the test, whose posterior is known: a
// quantity that sigma0 follows linearly (a Gaussian posterior of known width), a cost with two
// basins, fewer measurements than unknowns, and the observation files' refusals.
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
