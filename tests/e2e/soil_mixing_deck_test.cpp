// Ground permittivity form code 3: the soil mixing model for 0.3 to 1.3 GHz, with its bulk
// density from soil_bulk_density.input or its default, the refusal of an impossible bulk density,
// the run of a soil too sandy for its conductivity regression, and the fitted-range warning that
// names the model in use. For either soil model: the refusal of more than 100 percent sand and
// clay, and the warning of a bulk density file that the ground form code does not read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/deck.hpp"
#include "support/example_deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::DeckEdit;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const DeckEdit mixing_model_code{"configuration.input", 49, 38, 38, "3"};

// soil_bulk_density.input with `value` in columns 18-23 of line 10.
void write_bulk_density(const std::filesystem::path& deck, const std::string& value) {
    std::ofstream file(deck / "soil_bulk_density.input");
    file << "TARVEN input deck: soil bulk density (soil_bulk_density.input)\n"
            "Read only with ground permittivity form code 3.\n"
            "Line 10: the dry bulk density of the soil, g/cm3, columns 18-23.\n";
    for (int line = 4; line <= 9; ++line) file << "comment\n";
    file << "bulk density     " << std::string(6 - value.size(), ' ') << value << "\n";
}

// The bare-soil example (1.25, 5.3 and 9.6 GHz) with the mixing model and, unless empty, a bulk
// density file; returns its deck directory.
std::filesystem::path mixing_deck(const std::string& name, const std::string& bulk_density,
                                  std::vector<DeckEdit> edits = {}) {
    edits.push_back(mixing_model_code);
    const auto deck =
        testing::example_deck(testing::scratch_dir("SoilMixingDeck_" + name), "bare_soil", edits);
    if (!bulk_density.empty()) write_bulk_density(deck, bulk_density);
    return deck;
}

std::string sigma_like(const std::filesystem::path& deck) {
    return testing::read_text(deck.parent_path() / "output_dir" / "forest_sigma_like.out");
}

const std::string default_note =
    "tarven: warning: soil_bulk_density.input: not in the deck: the soil mixing model takes the default bulk "
    "density 1.4 g/cm3\n";

TEST(SoilMixingDeck, ReadsTheBulkDensityFileOrTakesItsDefault) {
    const auto with_default_value = mixing_deck("file_1.40", "1.40");
    const auto without_file = mixing_deck("no_file", "");
    const auto looser = mixing_deck("file_1.10", "1.10");
    const auto polynomial =
        testing::example_deck(testing::scratch_dir("SoilMixingDeck_code_0"), "bare_soil", {});
    for (const auto& deck : {with_default_value, without_file, looser, polynomial}) {
        const auto run = testing::run_tarven(deck, "", "--quiet");
        ASSERT_EQ(run.status, 0) << deck << "\n" << run.err;
        EXPECT_EQ(has(run.err, default_note), deck == without_file) << deck << "\n" << run.err;
    }
    // The default is 1.4 g/cm3, and the file's value reaches the soil permittivity.
    EXPECT_EQ(sigma_like(without_file), sigma_like(with_default_value));
    EXPECT_NE(sigma_like(looser), sigma_like(with_default_value));
    EXPECT_NE(sigma_like(polynomial), sigma_like(with_default_value));
    // --check says the same once.
    const auto check = testing::run_tarven(without_file, "", "--check");
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(has(check.err, default_note)) << check.err;
    EXPECT_EQ(check.err.find(default_note), check.err.rfind(default_note));
}

TEST(SoilMixingDeck, ImpossibleBulkDensityIsRefused) {
    struct Case {
        const char* text;
        const char* value;  // as reported
    };
    const Case cases[] = {{"0.00", "0"}, {"-1.00", "-1"}, {"2.66", "2.66"}, {"3.10", "3.1"}, {"270", "2.7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto deck = mixing_deck(std::string("refused_") + c.text, c.text);
        const std::string line =
            std::string("tarven: soil_bulk_density.input:10:18-23: soil bulk density: ") + c.value +
            ": must be above 0 and below 2.66 g/cm3, the specific density of the soil's solid "
            "particles\n";
        const auto run = testing::run_tarven(deck, "", "--quiet");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(has(run.err, line)) << run.err;
        EXPECT_FALSE(std::filesystem::exists(deck.parent_path() / "output_dir" / "forest_sigma_like.out"));
        const auto check = testing::run_tarven(deck, "", "--check");
        EXPECT_EQ(check.status, 1);
        EXPECT_TRUE(has(check.err, line)) << check.err;
    }
    // Just inside.
    for (const char* text : {"0.01", "2.65"}) {
        const auto run =
            testing::run_tarven(mixing_deck(std::string("accepted_") + text, text), "", "--quiet");
        EXPECT_EQ(run.status, 0) << text << "\n" << run.err;
    }
}

// Sand and clay of a single value each, into the edits of a deck.
std::vector<DeckEdit> texture(const std::string& sand, const std::string& clay) {
    return {{"ground.input", 46, 18, 23, sand},
            {"ground.input", 46, 43, 48, sand},
            {"ground.input", 51, 18, 23, clay},
            {"ground.input", 51, 43, 48, clay}};
}

TEST(SoilMixingDeck, SoilTooSandyForTheConductivityRegressionRunsWithoutConductionLoss) {
    // sigma_eff = 0.0467 + 0.2204 rho_b - 0.4111 S + 0.6614 C: at rho_b = 1.2 and no clay it is
    // negative above S = 0.757; for the podzol, 95 % sand and 2 % clay at 1.4 g/cm3, -0.022 S/m.
    const std::string negative = "the soil mixing model's effective conductivity is negative (";
    struct Case {
        const char* name;
        const char* bulk_density;
        std::vector<DeckEdit> edits;
        std::string warning;  // its start, or none
    };
    std::vector<DeckEdit> sand_to_76 = texture("50.00", "0.00");
    sand_to_76.push_back({"ground.input", 46, 43, 48, "76.00"});
    sand_to_76.push_back({"ground.input", 46, 68, 73, "1.00"});
    std::vector<DeckEdit> sand_to_75 = sand_to_76;
    sand_to_75[4].text = "75.00";
    const Case cases[] = {
        {"podzol", "1.40", texture("95.00", "2.00"),
         "tarven: warning: ground.input:46:18-23: sand: 95: with clay 2 and the bulk density 1.4 g/cm3 " +
             negative},
        {"sand to 75", "1.20", sand_to_75, ""},
        {"sand to 76", "1.20", sand_to_76,
         "tarven: warning: ground.input:46:43-48: sand: 76: with clay 0 and the bulk density 1.2 g/cm3 " +
             negative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto deck = mixing_deck(std::string("sandy_") + c.name, c.bulk_density, c.edits);
        const auto check = testing::run_tarven(deck, "", "--check");
        EXPECT_EQ(check.status, 0) << check.err;
        const auto run = testing::run_tarven(deck, "", "--quiet");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(sigma_like(deck).empty());
        for (const std::string& err : {check.err, run.err}) {
            EXPECT_EQ(has(err, negative), !c.warning.empty()) << err;
            if (!c.warning.empty()) {
                EXPECT_TRUE(has(err, c.warning)) << err;
                EXPECT_TRUE(has(err,
                                " S/m); it is taken as 0, a soil water without conduction loss, at every "
                                "frequency of the run, 1.25 to 9.6 GHz\n"))
                    << err;
            }
        }
    }
}

// Clay raises the regression's conductivity and sand lowers it: over a clay sweep the soil of
// least clay decides, wherever the sweep has it. At 85 % sand and 1.2 g/cm3, sigma_eff =
// -0.038255 + 0.6614 C is negative below 5.78 % clay, so that of 5, 10 and 15 % only 5 is. Sand
// and clay stepped together pair their values: of 80 and 15, 85 and 10, 90 and 5 only the last.
TEST(SoilMixingDeck, AClaySweepWarnsWhenItsLeastClayAloneMakesTheConductivityNegative) {
    struct Range {
        const char *start, *stop, *step;
    };
    struct Case {
        const char* name;
        Range sand, clay;
        const char* sand_level;           // clay's is 3
        double warned_sand, warned_clay;  // percent; sand 0: no warning
        const char* sand_place;
    };
    const Range sand_85{"85.00", "85.00", "0.00"};
    const Case cases[] = {
        {"least clay first", sand_85, {"5.00", "15.00", "5.00"}, "  0", 85, 5, "46:18-23"},
        {"least clay last", sand_85, {"15.00", "5.00", "-5.00"}, "  0", 85, 5, "46:18-23"},
        {"least clay 6 %", sand_85, {"6.00", "14.00", "4.00"}, "  0", 0, 0, ""},
        {"sand and clay stepped together",
         {"80.00", "90.00", "5.00"},
         {"15.00", "5.00", "-5.00"},
         "  3",
         90,
         5,
         "46:43-48"},
    };
    const double bulk_density = 1.2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DeckEdit> edits = {
            {"ground.input", 46, 18, 23, c.sand.start},
            {"ground.input", 46, 43, 48, c.sand.stop},
            {"ground.input", 46, 68, 73, c.sand.step},
            {"ground.input", 51, 18, 23, c.clay.start},
            {"ground.input", 51, 43, 48, c.clay.stop},
            {"ground.input", 51, 68, 73, c.clay.step},
            {"parameter_nesting.input", 19, 23, 25, c.sand_level},
            {"parameter_nesting.input", 20, 23, 25, "  3"},
        };
        const auto deck = mixing_deck(std::string("clay_sweep_") + c.name, "1.20", edits);
        const auto check = testing::run_tarven(deck, "", "--check");
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_TRUE(has(check.out, "clay (variable 7, percent): ")) << check.out;  // swept
        const auto run = testing::run_tarven(deck, "", "--quiet");
        EXPECT_EQ(run.status, 0) << run.err;
        const bool warned = c.warned_sand != 0;
        const std::string warning = "tarven: warning: ground.input:" + std::string(c.sand_place) +
                                    ": sand: " + std::to_string(static_cast<int>(c.warned_sand)) +
                                    ": with clay " + std::to_string(static_cast<int>(c.warned_clay)) +
                                    " and the bulk density 1.2 g/cm3 the soil mixing model's effective "
                                    "conductivity is negative (";
        const double sigma = 0.0467 + 0.2204 * bulk_density - 0.4111 * c.warned_sand / 100 +
                             0.6614 * c.warned_clay / 100;  // S/m
        for (const std::string& err : {check.err, run.err}) {
            EXPECT_EQ(has(err, "effective conductivity is negative"), warned) << err;
            if (!warned) continue;
            const std::size_t at = err.find(warning);
            ASSERT_NE(at, std::string::npos) << err;
            // The conductivity it names is the regression's at that sand and clay.
            EXPECT_NEAR(std::stod(err.substr(at + warning.size())), sigma, 1e-6) << err;
            EXPECT_TRUE(has(err.substr(at),
                            " S/m); it is taken as 0, a soil water without conduction loss, at "
                            "every frequency of the run, 1.25 to 9.6 GHz\n"))
                << err;
        }
    }
}

TEST(SoilMixingDeck, SandAndClayAboveAHundredPercentAreRefusedForEitherModel) {
    struct Case {
        const char* name;
        bool mixing;
        const char* clay;
        bool refused;
    };
    const Case cases[] = {{"polynomial, 100 %", false, "40.00", false},
                          {"polynomial, 101 %", false, "41.00", true},
                          {"mixing, 100 %", true, "40.00", false},
                          {"mixing, 101 %", true, "41.00", true}};
    const std::string refusal =
        "tarven: ground.input:46:18-23: sand: 60: with clay 41 (ground.input:51:18-23) sand and clay make "
        "101 "
        "percent of the soil; together they must not exceed 100\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DeckEdit> edits = texture("60.00", c.clay);
        const auto deck =
            c.mixing
                ? mixing_deck(std::string("texture_") + c.name, "1.40", edits)
                : testing::example_deck(testing::scratch_dir(std::string("SoilMixingDeck_texture_") + c.name),
                                        "bare_soil", edits);
        const auto check = testing::run_tarven(deck, "", "--check");
        EXPECT_EQ(check.status, c.refused ? 1 : 0) << check.err;
        EXPECT_EQ(has(check.err, refusal), c.refused) << check.err;
        const auto run = testing::run_tarven(deck, "", "--quiet");
        EXPECT_EQ(run.status, c.refused ? 1 : 0) << run.err;
        EXPECT_EQ(has(run.err, refusal), c.refused) << run.err;
        EXPECT_EQ(sigma_like(deck).empty(), c.refused);
    }
}

TEST(SoilMixingDeck, BulkDensityFileThatTheGroundFormCodeDoesNotReadWarns) {
    const std::string unread =
        "tarven: warning: soil_bulk_density.input: not read: the ground permittivity form code "
        "(configuration.input:49:38) is 0; only code 3, the soil mixing model for 0.3 to 1.3 GHz, reads the "
        "bulk density\n";
    const auto polynomial =
        testing::example_deck(testing::scratch_dir("SoilMixingDeck_unread_file"), "bare_soil", {});
    write_bulk_density(polynomial, "1.30");
    const auto mixing = mixing_deck("read_file", "1.30");
    for (const auto& deck : {polynomial, mixing}) {
        for (const char* options : {"--check", "--quiet"}) {
            const auto run = testing::run_tarven(deck, "", options);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(has(run.err, unread), deck == polynomial) << deck << " " << options << "\n" << run.err;
        }
    }
}

TEST(SoilMixingDeck, FittedRangeWarningNamesTheModelInUse) {
    const std::string mixing_range_begins =
        ": the 0.3-1.3 GHz soil mixing model is fitted from 0.3 to 1.3 GHz and is extrapolated outside";
    const std::string mixing_range = mixing_range_begins + "\n";
    const std::string polynomial_range =
        ": the soil permittivity model is fitted from 1.4 to 18 GHz and uses its edge coefficients outside\n";
    struct Case {
        const char* name;
        std::vector<DeckEdit> edits;  // of the bare-soil example: 1.25, 5.3 and 9.6 GHz from the value table
        std::string warning;          // the frequency warning, or none
    };
    const DeckEdit first_frequency_0_3{"parameter_value_table.input", 11, 19, 27, "0.3000"};
    const DeckEdit second_frequency_1_3{"parameter_value_table.input", 12, 19, 27, "1.3000"};
    const DeckEdit third_frequency_0_44{"parameter_value_table.input", 13, 19, 27, "0.4400"};
    const DeckEdit first_frequency_0_29{"parameter_value_table.input", 11, 19, 27, "0.2900"};
    const Case cases[] = {
        {"mixing, 5.3 and 9.6 GHz outside",
         {mixing_model_code},
         "tarven: warning: parameter_value_table.input:12:19-27: frequency: 5.3" + mixing_range_begins +
             "; 2 of 3 values lie outside, the first 5.3 and the last 9.6\n"},
        {"mixing, 0.3 to 1.3 GHz inside",
         {mixing_model_code, first_frequency_0_3, second_frequency_1_3, third_frequency_0_44},
         ""},
        {"mixing, 0.29 GHz outside",
         {mixing_model_code, first_frequency_0_29, second_frequency_1_3, third_frequency_0_44},
         "tarven: warning: parameter_value_table.input:11:19-27: frequency: 0.29" + mixing_range},
        // Not stepped: the run keeps 1.25 GHz, its first value, and the others are never used.
        {"mixing, frequency not swept",
         {mixing_model_code, {"parameter_nesting.input", 15, 23, 25, "0"}},
         ""},
        {"polynomial, 1.25 GHz outside",
         {},
         "tarven: warning: parameter_value_table.input:11:19-27: frequency: 1.25" + polynomial_range},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto deck = testing::example_deck(testing::scratch_dir(std::string("SoilMixingDeck_") + c.name),
                                                "bare_soil", c.edits);
        write_bulk_density(deck, "1.30");
        const auto check = testing::run_tarven(deck, "", "--check");
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_EQ(has(check.err, "fitted from"), !c.warning.empty()) << check.err;
        if (!c.warning.empty()) {
            EXPECT_TRUE(has(check.err, c.warning)) << check.err;
        }
    }
}

TEST(SoilMixingDeck, OtherGroundCodesAreStillRefused) {
    const auto deck = testing::example_deck(testing::scratch_dir("SoilMixingDeck_code_4"), "bare_soil",
                                            {{"configuration.input", 49, 38, 38, "4"}});
    const auto run = testing::run_tarven(deck, "", "--quiet");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.err,
                    "tarven: configuration.input:49:38: ground permittivity form code: 4: must be 0 or 1 "
                    "(the soil and water models), 2 (the permittivity table) or 3 (the soil mixing model "
                    "for 0.3 to 1.3 GHz and the water model)\n"))
        << run.err;
    // A vegetation constituent has no code 3.
    const auto trunk = testing::example_deck(testing::scratch_dir("SoilMixingDeck_trunk_code_3"),
                                             "forest_stand", {{"configuration.input", 45, 14, 14, "3"}});
    EXPECT_EQ(testing::run_tarven(trunk, "", "--quiet").status, 1);
}

}  // namespace
}  // namespace tarven
