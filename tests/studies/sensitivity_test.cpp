#include "studies/sensitivity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "deck/deck_edit.hpp"
#include "input/quantity_names.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;

const fs::path bare_soil = fs::path(TARVEN_EXAMPLES_DIR) / "bare_soil";
const fs::path forest_stand = fs::path(TARVEN_EXAMPLES_DIR) / "forest_stand";

fs::path fresh_dir(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("tarven_sensitivity_test_" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of `deck` with quantity `key` set to the single value `value`, written into `dir`.
fs::path deck_with(const fs::path& deck, const std::string& dir,
                   const std::vector<std::pair<std::string, std::string>>& values) {
    EditableDeck d = EditableDeck::read(deck);
    for (const auto& [key, value] : values) {
        QuantityValue v;
        v.start = v.stop = value;
        d.set_value(variable_of_key(key), v);
    }
    const fs::path target = fresh_dir(dir) / "deck";
    d.write(target);
    return target;
}

SensitivityResult sensitivity_of(const fs::path& deck, std::vector<std::string> keys,
                                 std::map<std::string, double> steps = {}) {
    SensitivityOptions options;
    options.deck_dir = deck;
    options.quantities = std::move(keys);
    options.steps = std::move(steps);
    options.threads = 2;
    return sensitivity(options);
}

// The index into a combination's sigma0 values of term t and a pair "vv", "hh", "hv", "vh".
std::size_t at(std::size_t combination, std::size_t term, const std::string& pair) {
    const std::size_t received = pair[0] == 'v' ? 0 : 1, transmitted = pair[1] == 'v' ? 0 : 1;
    return combination * sigma0_values + term * 4 + received * 2 + transmitted;
}

constexpr std::size_t total = 0, direct_crown = 4, crown_ground = 2, direct_ground = 7;

std::string refusal(const fs::path& deck, std::vector<std::string> keys,
                    std::map<std::string, double> steps = {}) {
    try {
        sensitivity_of(deck, std::move(keys), std::move(steps));
    } catch (const SensitivityError& e) {
        return e.what();
    }
    return "";
}

TEST(SensitivityFields, PerturbedValuesTakeTheMostDigitsTheirFieldHolds) {
    EXPECT_EQ(field_decimal_for(20.2, 5), "20.2");
    EXPECT_EQ(field_decimal_for(20.123456, 5), "20.12");
    EXPECT_EQ(field_decimal_for(0.2525252, 6), "0.25253");  // ".25253"
    EXPECT_EQ(field_decimal_for(-0.5, 5), "-0.5");
    EXPECT_EQ(field_decimal_for(1234567.0, 5), "1200000");  // written "1.2E6"
    // A 5-column temperature field holds 0.01 at 20: 5 units of it are 0.25 % of 20.
    EXPECT_DOUBLE_EQ(relative_step_for({"20.0"}, {5}, 0.0001), 0.0025);
    EXPECT_DOUBLE_EQ(relative_step_for({"20.0"}, {5}, 0.01), 0.01);
    // A value 0 takes an absolute step instead and leaves the relative one alone.
    EXPECT_DOUBLE_EQ(relative_step_for({"0", "20.0"}, {5, 5}, 0.01), 0.01);
}

TEST(Sensitivity, QuantitiesThatBareSoilDoesNotUseHaveDerivativeZero) {
    const SensitivityResult r = sensitivity_of(bare_soil, {"vegetation_temperature", "tree_density"});
    ASSERT_EQ(r.layout.combinations, 15);
    ASSERT_EQ(r.quantities.size(), 2u);
    for (const QuantitySensitivity& q : r.quantities) {
        std::size_t finite = 0;
        for (std::size_t i = 0; i < q.derivative.size(); ++i) {
            // The derivative exists exactly where sigma0_db does, and is 0.
            EXPECT_EQ(std::isfinite(q.derivative[i]), std::isfinite(r.sigma0_db[i])) << q.key << " " << i;
            if (!std::isfinite(q.derivative[i])) continue;
            ++finite;
            EXPECT_EQ(q.derivative[i], 0.0) << q.key << " " << i;
            EXPECT_EQ(q.error[i], 0.0) << q.key << " " << i;
        }
        EXPECT_EQ(finite, 15u * 4u * 2u) << q.key;  // the total and the direct ground term
    }
}

TEST(Sensitivity, AValueZeroTakesAnAbsoluteStepFromItsFieldDecimals) {
    const fs::path deck = deck_with(bare_soil, "zero", {{"vegetation_temperature", "0.0"}});
    const SensitivityResult r = sensitivity_of(deck, {"vegetation_temperature"});
    const QuantitySensitivity& q = r.quantities.front();
    // 1 implied decimal: 5 units of 0.1.
    EXPECT_DOUBLE_EQ(q.zero_step, 0.5);
    for (std::size_t c = 0; c < 15; ++c) {
        EXPECT_EQ(q.value[c], 0.0);
        EXPECT_DOUBLE_EQ(q.step[c], 0.5);
        EXPECT_EQ(q.derivative[at(c, total, "vv")], 0.0);
        EXPECT_EQ(q.derivative_per_percent[at(c, total, "vv")], 0.0);
    }
}

// results.csv's sigma0_db of (combination, term, pair) of a command-line run.
std::map<std::tuple<int, std::string, std::string>, double> results_csv(const fs::path& file) {
    std::istringstream in(file_bytes(file));
    std::string line;
    std::getline(in, line);
    std::vector<std::string> header;
    {
        std::istringstream h(line.substr(0, line.find('\r')));
        for (std::string cell; std::getline(h, cell, ',');) header.push_back(cell);
    }
    std::map<std::tuple<int, std::string, std::string>, double> values;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream row(line.substr(0, line.find('\r')));
        for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
        cells.resize(header.size());
        std::map<std::string, std::string> by_name;
        for (std::size_t i = 0; i < header.size(); ++i) by_name[header[i]] = cells[i];
        for (const char* pair : {"vv", "hh"}) {
            const std::string& text = by_name[std::string("sigma0_") + pair + "_db"];
            if (!text.empty()) {
                values[{std::stoi(by_name["combination"]), by_name["term"], pair}] = std::stod(text);
            }
        }
    }
    return values;
}

TEST(Sensitivity, SoilMoistureOverBareSoilAgreesWithSeparateCommandLineRuns) {
    const SensitivityResult r = sensitivity_of(bare_soil, {"soil_moisture"});
    const QuantitySensitivity& q = r.quantities.front();
    ASSERT_DOUBLE_EQ(q.relative_step, 0.01);
    // Command-line runs at 0.25 -+ 5 % give the plain difference; runs at -+ 10 % give the
    // truncation of that difference: the one at 10 % is 4 times the one at 5 %, so that
    // truncation is about |D(10 %) - D(5 %)| / 3.
    std::map<std::string, std::map<std::tuple<int, std::string, std::string>, double>> runs;
    for (const char* value : {"0.225", "0.2375", "0.2625", "0.275"}) {
        const fs::path deck =
            deck_with(bare_soil, std::string("moisture_") + value, {{"soil_moisture", value}});
        const fs::path output = deck.parent_path() / "output";
        fs::create_directories(output);
        const testing::BinaryRun run =
            testing::run_tarven(deck, "", "--output " + output.string() + " --formats csv --quiet");
        ASSERT_EQ(run.status, 0) << run.err;
        runs[value] = results_csv(output / "results.csv");
    }
    for (std::size_t c = 0; c < 15; ++c) {
        EXPECT_DOUBLE_EQ(q.value[c], 0.25);
        EXPECT_NEAR(q.step[c], 0.0025, 1e-12);
        for (const std::size_t term : {total, direct_ground}) {
            for (const char* pair : {"vv", "hh"}) {
                const std::size_t i = at(c, term, pair);
                const double d = q.derivative[i], error = q.error[i];
                EXPECT_GT(d, 1.0) << c << pair;  // wetter soil reflects more
                // A smooth quantity: the error estimate is far below the derivative.
                EXPECT_LT(error, 1e-3 * d) << c << pair;
                const std::string term_name = term == total ? "total" : "direct_ground";
                const auto key = std::tuple{static_cast<int>(c) + 1, term_name, std::string(pair)};
                const double plain = (runs["0.2625"].at(key) - runs["0.2375"].at(key)) / 0.025;
                const double wide = (runs["0.275"].at(key) - runs["0.225"].at(key)) / 0.05;
                // The 1 % steps' own truncation is below `error`; the printed decibels (1e-6 dB in
                // 0.025) and the O(h^4) term of the wide steps stay below 1e-3.
                const double truncation = std::abs(wide - plain) / 3;
                EXPECT_GT(truncation, 1e-4) << "the plain difference should show its truncation";
                EXPECT_NEAR(d, plain, error + truncation + 1e-3) << c << " " << term_name << " " << pair;
                // The same extrapolation from the command-line runs alone agrees more closely still.
                const double extrapolated = plain + (plain - wide) / 3;
                EXPECT_NEAR(d, extrapolated, error + 1e-3) << c << " " << term_name << " " << pair;
            }
        }
    }
}

TEST(Sensitivity, RangesAndListsMoveEveryValueAndReportTheirOwnSteps) {
    const SensitivityResult r = sensitivity_of(bare_soil, {"look_angle", "frequency"}, {{"frequency", 0.02}});
    const QuantitySensitivity& angle = r.quantities[0];
    const QuantitySensitivity& frequency = r.quantities[1];
    EXPECT_DOUBLE_EQ(angle.relative_step, 0.01);
    EXPECT_DOUBLE_EQ(frequency.relative_step, 0.02);
    const double angles[] = {20, 30, 40, 50, 60}, frequencies[] = {1.25, 5.3, 9.6};
    for (std::size_t c = 0; c < 15; ++c) {
        EXPECT_DOUBLE_EQ(angle.value[c], angles[c % 5]);
        EXPECT_NEAR(angle.step[c], 0.01 * angles[c % 5], 1e-9);
        EXPECT_DOUBLE_EQ(frequency.value[c], frequencies[c / 5]);
        EXPECT_NEAR(frequency.step[c], 0.02 * frequencies[c / 5], 1e-9);
        for (const char* pair : {"vv", "hh"}) {
            const std::size_t i = at(c, direct_ground, pair);
            EXPECT_LT(angle.derivative[i], 0.0) << c;  // the rough soil darkens away from the vertical
            EXPECT_DOUBLE_EQ(angle.derivative_per_percent[i], angle.derivative[i] * angles[c % 5] / 100);
        }
    }
}

TEST(Sensitivity, RefusesUnknownAbsentAndOutOfRangeQuantitiesByName) {
    EXPECT_NE(refusal(bare_soil, {"soil_wetness"}).find("unknown quantity \"soil_wetness\""),
              std::string::npos);
    const std::string absent = refusal(bare_soil, {"leaf_moisture"});
    EXPECT_NE(absent.find("leaf_moisture is not in this deck"), std::string::npos) << absent;
    EXPECT_NE(refusal(bare_soil, {"soil_moisture", "soil_moisture"}).find("soil_moisture: given twice"),
              std::string::npos);
    EXPECT_NE(refusal(bare_soil, {"soil_moisture"}, {{"rms_height", 0.02}}).find("rms_height"),
              std::string::npos);
    EXPECT_NE(refusal(bare_soil, {"soil_moisture"}, {{"soil_moisture", 0.5}}).find("soil_moisture"),
              std::string::npos);
    // 0.99 (1 + 2 %) is a moisture above 1.
    const fs::path wet = deck_with(bare_soil, "wet", {{"soil_moisture", "0.99"}});
    const std::string pushed = refusal(wet, {"soil_moisture"});
    EXPECT_NE(pushed.find("soil_moisture: its values moved to x (1 + 2h)"), std::string::npos) << pushed;
    EXPECT_NE(pushed.find("refused"), std::string::npos) << pushed;
}

TEST(Sensitivity, OverAStandTheCrownTermIgnoresTheSoilAndTreesAndLeavesAttenuateTheGround) {
    // The forest stand's trunks and leaves, without its branches (the costly constituents), at one look.
    const fs::path deck = [] {
        EditableDeck d = EditableDeck::read(forest_stand);
        d.set_codes({{"primary branches present switch", 0}, {"secondary branches present switch", 0}});
        QuantityValue one;
        one.start = one.stop = "1.25";
        d.set_value(variable_of_key("frequency"), one);
        one.start = one.stop = "40";
        d.set_value(variable_of_key("look_angle"), one);
        const fs::path target = fresh_dir("stand") / "deck";
        d.write(target);
        return target;
    }();
    const SensitivityResult r = sensitivity_of(deck, {"soil_moisture", "leaf_density", "tree_density"});
    ASSERT_EQ(r.layout.combinations, 1);
    const QuantitySensitivity& soil = r.quantities[0];
    const QuantitySensitivity& leaves = r.quantities[1];
    const QuantitySensitivity& trees = r.quantities[2];
    for (const char* pair : {"vv", "hh", "hv", "vh"}) {
        // The crown's own backscatter meets neither the ground nor the trunks below it.
        EXPECT_EQ(soil.derivative[at(0, direct_crown, pair)], 0.0) << pair;
        EXPECT_EQ(trees.derivative[at(0, direct_crown, pair)], 0.0) << pair;
        EXPECT_NE(soil.derivative[at(0, crown_ground, pair)], 0.0) << pair;
    }
    for (const char* pair : {"vv", "hh"}) {
        EXPECT_GT(soil.derivative[at(0, direct_ground, pair)], 0.0) << pair;
        EXPECT_LT(leaves.derivative[at(0, direct_ground, pair)], 0.0) << pair;
        EXPECT_LT(trees.derivative[at(0, direct_ground, pair)], 0.0) << pair;
        EXPECT_LT(leaves.error[at(0, direct_ground, pair)],
                  1e-2 * std::abs(leaves.derivative[at(0, direct_ground, pair)]));
    }
}

TEST(SensitivityCommand, WritesSensitivityCsvWithARowPerCombinationQuantityTermAndPolarisation) {
    const fs::path output = fresh_dir("command");
    // A copy of the example: a run leaves its standard output and error beside the deck for a
    // moment, where a test copying the example at the same time would meet them.
    const fs::path deck = fresh_dir("command_deck") / "deck";
    fs::copy(bare_soil, deck);
    const testing::BinaryRun run = testing::run_tarven(
        deck, "",
        "sensitivity --output " + output.string() + " --quantities soil_moisture,salinity --threads 2");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string csv = file_bytes(output / sensitivity_csv_name);
    std::vector<std::string> lines;
    for (std::size_t from = 0, end; (end = csv.find("\r\n", from)) != std::string::npos; from = end + 2) {
        lines.push_back(csv.substr(from, end - from));
    }
    EXPECT_EQ(csv.find('\n'), csv.find("\r\n") + 1);  // CRLF
    ASSERT_EQ(lines.size(), 1u + 15u * 2u * 8u * 4u);
    EXPECT_EQ(lines[0],
              "combination,look_angle_deg,frequency_ghz,quantity,term,polarization,sigma0_db,"
              "derivative_db_per_unit,error_db_per_unit,derivative_db_per_percent,value,step");
    EXPECT_EQ(lines[1].rfind("1,20,1.25,soil_moisture,total,vv,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 12), ",0.25,0.0025") << lines[1];
    // Salinity at 0 over soil: an absolute step of 5 units of its 2 implied decimals, derivative 0.
    EXPECT_EQ(lines[33].rfind("1,20,1.25,salinity,total,vv,", 0), 0u) << lines[33];
    EXPECT_EQ(lines[33].substr(lines[33].size() - 13), ",0,0,0,0,0.05") << lines[33];
    // A term without backscatter has empty fields.
    EXPECT_EQ(lines[5].rfind("1,20,1.25,soil_moisture,ground_crown_ground,vv,,,,,0.25,0.0025", 0), 0u)
        << lines[5];

    const testing::BinaryRun bad = testing::run_tarven(deck, "", "sensitivity --output " + output.string());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("tarven: sensitivity: --quantities KEY,... is needed"), std::string::npos)
        << bad.err;
    const testing::BinaryRun absent = testing::run_tarven(
        deck, "", "sensitivity --output " + output.string() + " --quantities needle_length");
    EXPECT_EQ(absent.status, 1);
    EXPECT_NE(absent.err.find("tarven: sensitivity: needle_length is not in this deck"), std::string::npos)
        << absent.err;
}

}  // namespace
}  // namespace tarven
