// Stands with a crown, through the binary: the crown terms, the crown's attenuation of the
// ground and trunk terms, reciprocity of the direct crown term, re-weighting without
// recomputation, and the crown's run-time errors.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "records/configuration.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

// The records of a run: sigma0 (dB) per term of the like- and cross-polarised files, and the
// transmissivities. Term 0 is the total, 1..7 the terms in file order.
struct Record {
    // Indexed by term number, so like[direct_crown] is the printed group of that term; field()
    // takes one of its two values out.
    std::vector<std::string> like, cross;  // "   VV     HH" groups of 19 characters, as printed
    // Six pairs make twelve values: 0 to 3 for the canopy, 4 to 7 for the crown, 8 to 11 for the
    // trunk. The tests use the crown's, so tau[4] and tau[6] are v+ and v-, tau[5] and tau[7] h+
    // and h-.
    std::vector<double> tau;               // canopy, crown, trunk: v+, h+, v-, h-
};

// Value n (1: VV or VH, 2: HH or HV) of a printed group "3X F7.2 2X F7.2".
double field(const std::string& group, int n) { return std::stod(group.substr(n == 1 ? 3 : 12, 7)); }

// The record lines of an output file: the width of its records and an 11-character label
// that is a number.
std::vector<std::string> records_of(const std::filesystem::path& file, std::size_t width) {
    // regex_match has to cover all 11 characters, so a number with blanks around it passes and a
    // heading does not. Being static, the pattern is compiled once.
    static const std::regex label(R"( *-?[0-9]+\.[0-9]+ *)");
    std::vector<std::string> out;
    for (const auto& line : testing::read_lines(file)) {
        // The width is tested first, which also guarantees that the line has the 11 characters of
        // the label.
        if (line.size() == width && std::regex_match(line.substr(0, 11), label)) out.push_back(line);
    }
    return out;
}

// Writes the deck, runs it and turns three output files into one Record per combination. Each call
// needs its own name, since that names the scratch directory. `console` and `output_dir` are
// filled only if given. The checks are EXPECT because GoogleTest's ASSERT macros cannot be used in
// a function that returns a value.
std::vector<Record> run_stand(const Deck& deck, const std::string& name, std::string* console = nullptr,
                              std::filesystem::path* output_dir = nullptr) {
    const auto root = testing::scratch_dir("Crown_" + name);
    if (output_dir) *output_dir = root / "output_dir";
    const auto run = testing::run_tarven(deck.write(root));
    EXPECT_EQ(run.status, 0) << run.err;
    if (console) *console = testing::read_text(root / "output_dir" / "console.log");
    const auto out = root / "output_dir";
    // A label of 11 characters and eight groups of 19 make a record 163 characters wide; in the
    // transmissivity file six pairs of 26 make 167. A change in the printed layout shows up as
    // missing records.
    const auto like = records_of(out / "forest_sigma_like.out", 11 + 8 * 19);
    const auto cross = records_of(out / "forest_sigma_cross.out", 11 + 8 * 19);
    const auto trans = records_of(out / "forest_trans.out", 11 + 6 * 26);
    EXPECT_EQ(like.size(), cross.size());
    EXPECT_EQ(like.size(), trans.size());
    std::vector<Record> records(like.size());
    // Row r of each file belongs to the same combination, so the rows are paired by position.
    for (std::size_t r = 0; r < like.size(); ++r) {
        for (int g = 0; g < 8; ++g) {
            // Group g starts at 11 + 19 g: the direct crown term, g = 4, is at offset 87.
            records[r].like.push_back(like[r].substr(11 + 19 * static_cast<std::size_t>(g), 19));
            records[r].cross.push_back(cross[r].substr(11 + 19 * static_cast<std::size_t>(g), 19));
        }
        for (int g = 0; g < 6; ++g) {
            const std::string pair = trans[r].substr(11 + 26 * static_cast<std::size_t>(g), 26);
            // A pair is 3 blanks, 11 characters, 1 blank and 11 characters, so the values start at
            // 3 and 15 and end at 26. The v value is stored before the h value; pair g = 2 becomes
            // tau[4] and tau[5].
            records[r].tau.push_back(std::stod(pair.substr(3, 11)));
            records[r].tau.push_back(std::stod(pair.substr(15, 11)));
        }
    }
    return records;
}

// Indices into Record::like and Record::cross. Terms 1 up to direct_crown are the crown terms,
// which the loop in the first test relies on.
constexpr int direct_crown = 4, trunk_ground = 5, direct_ground = 7;

// A long thin class (0.5 mm twigs, 1 m long at 1.25 GHz) and a resonant one (2 cm, 0.8 m).
Deck branch_stand(int surface_model) {
    Deck deck = Deck::bare_soil();
    deck.quantity("sensor.input", 14, cols::sensor, "1.25", "1.25", "0.0", 0);
    // 0 to 60 degrees in steps of 20 gives the four records that the first test asks for.
    deck.quantity("sensor.input", 21, cols::sensor, "0.00", "60.00", "20.00", 0).level(1, 1);
    // 0 is the specular ground, which has no direct backscatter; 1 gives a direct ground term to
    // compare.
    deck.file("ground.input").put(78, 18, 19, std::to_string(surface_model));
    deck.with_constituent(constituent::br1).with_constituent(constituent::br2);
    deck.quantity("branch_primary.input", 36, cols::branch_diameter, "0.050", "0.050", "0.000", 0);
    deck.quantity("branch_primary.input", 43, cols::branch_density, "200.0", "200.0", "0.0", 0);
    deck.quantity("branch_secondary.input", 29, cols::branch_length, "0.80", "0.80", "0.00", 0);
    deck.quantity("branch_secondary.input", 36, cols::branch_diameter, "2.000", "2.000", "0.000", 0);
    // The orientation code of the secondary branches, in the field where
    // BadBranchOrientationCodeIsLogged puts a code out of range.
    deck.file("branch_secondary.input").put(54, 18, 19, "5");
    return deck;
}

// Compares a stand with branches to the same ground without them. Both decks must agree in
// frequency, angles and surface model, so that the crown alone accounts for any difference.
TEST(CrownStand, BranchesGiveEveryCrownTermAndAttenuateTheGround) {
    for (int model : {0, 1}) {
        std::string console;
        const auto stand = run_stand(branch_stand(model), "branches" + std::to_string(model), &console);
        Deck bare = Deck::bare_soil();
        bare.quantity("sensor.input", 14, cols::sensor, "1.25", "1.25", "0.0", 0);
        bare.quantity("sensor.input", 21, cols::sensor, "0.00", "60.00", "20.00", 0).level(1, 1);
        bare.file("ground.input").put(78, 18, 19, std::to_string(model));
        const auto ground = run_stand(bare, "bare" + std::to_string(model));
        ASSERT_EQ(stand.size(), 4u);
        ASSERT_EQ(ground.size(), 4u);
        // One class is reported resonant and the other not, so this single stand exercises both
        // ways of computing the scattering.
        EXPECT_NE(console.find(" Primary branch, resonant = 0\n"), std::string::npos);
        EXPECT_NE(console.find(" Secondary branch, resonant = 1\n"), std::string::npos);
        for (std::size_t r = 0; r < stand.size(); ++r) {
            const Record& s = stand[r];
            for (int term = 1; term <= direct_crown; ++term) {
                // The floor of -80 dB tells a term that was really computed from one that is
                // absent or negligible.
                EXPECT_GT(field(s.like[term], 1), -80.0) << "term " << term << " record " << r;
                EXPECT_GT(field(s.like[term], 2), -80.0) << "term " << term << " record " << r;
            }
            // The crown's transmissivities (v+, h+, v-, h-) lie below 1.
            for (int k = 4; k < 8; ++k) {
                EXPECT_GT(s.tau[k], 0.0);
                EXPECT_LT(s.tau[k], 0.999);
            }
            if (model == 0) continue;  // a specular ground has no direct backscatter
            // The direct ground term is the bare ground's, seen twice through the crown.
            const double vv = field(s.like[direct_ground], 1) - field(ground[r].like[direct_ground], 1);
            const double hh = field(s.like[direct_ground], 2) - field(ground[r].like[direct_ground], 2);
            // The wave crosses the crown once in each direction, so the power is multiplied by
            // both transmissivities, and in decibels that is a sum. With 0.8 each way, 10
            // log10(0.64) is about -1.94 dB. The tolerance of 0.015 covers the rounding of two
            // values printed to 0.01 dB, whose difference can be off by 0.01.
            EXPECT_NEAR(vv, 10.0 * std::log10(s.tau[4] * s.tau[6]), 0.015) << r;
            EXPECT_NEAR(hh, 10.0 * std::log10(s.tau[5] * s.tau[7]), 0.015) << r;
        }
    }
}

TEST(CrownStand, LongThinDirectCrownTermIsReciprocal) {
    Deck deck = branch_stand(1);
    // Switches the secondary class off in the configuration; its input file is then taken out of
    // the deck as well.
    deck.file("configuration.input").put(29, 33, 33, "0");  // the long thin class alone
    deck.remove("branch_secondary.input");
    for (const Record& r : run_stand(deck, "reciprocal")) {
        const std::string& vh_hv = r.cross[direct_crown];
        // Without this, two values equally close to nothing could agree and pass as reciprocal.
        EXPECT_GT(field(vh_hv, 1), -80.0);
        // Compares the printed digits of VH and HV as text, so the two must agree to the last of
        // their two decimals, with no tolerance.
        EXPECT_EQ(vh_hv.substr(3, 7), vh_hv.substr(12, 7)) << vh_hv;
    }
}

TEST(CrownStand, CrownAttenuatesTheTrunkTerms) {
    Deck trunks = Deck::bare_soil();
    trunks.quantity("sensor.input", 14, cols::sensor, "1.25", "1.25", "0.0", 0);
    trunks.quantity("sensor.input", 21, cols::sensor, "20.00", "60.00", "20.00", 0).level(1, 1);
    trunks.with_constituent(constituent::trunk);
    // Copied before the branches are added, so the two decks differ by the crown only.
    Deck crowned = trunks;
    crowned.with_constituent(constituent::br2);
    const auto bare = run_stand(trunks, "trunks"), stand = run_stand(crowned, "trunks_crown");
    ASSERT_EQ(stand.size(), 3u);
    for (std::size_t r = 0; r < stand.size(); ++r) {
        const Record& s = stand[r];
        const double vv = field(s.like[trunk_ground], 1) - field(bare[r].like[trunk_ground], 1);
        const double hh = field(s.like[trunk_ground], 2) - field(bare[r].like[trunk_ground], 2);
        // Demands a visible loss of over 0.1 dB. With a crown that hardly attenuates, the
        // comparison below would hold for a term that ignored it.
        EXPECT_LT(vv, -0.1);
        // The trunk-ground path also passes the crown once down and once up, so the same two-way
        // factor applies as for the direct ground term.
        EXPECT_NEAR(vv, 10.0 * std::log10(s.tau[4] * s.tau[6]), 0.015) << r;
        EXPECT_NEAR(hh, 10.0 * std::log10(s.tau[5] * s.tau[7]), 0.015) << r;
    }
}

TEST(CrownStand, DensityChangeAloneRecomputesNoScattering) {
    std::string console;
    Deck deck = branch_stand(1);
    // Replaces the four angles by one and takes the look angle out of the sweep levels, leaving
    // level 1 to the density.
    deck.quantity("sensor.input", 21, cols::sensor, "30.00", "30.00", "0.00", 0).level(1, 0);
    // Densities 1, 2 and 3 make the three records; nothing else varies between them.
    deck.quantity("branch_secondary.input", 43, cols::branch_density, "1.0", "3.0", "1.0", 0).level(35, 1);
    EXPECT_EQ(run_stand(deck, "density_only", &console).size(), 3u);
    std::size_t n = 0;
    // Counts the lines for both classes, as the searched text occurs in "Primary branch, resonant"
    // and in "Secondary branch, resonant". Computing the scattering again for each density would
    // give 6 instead of 2.
    for (std::size_t at = console.find("branch, resonant"); at != std::string::npos;
         at = console.find("branch, resonant", at + 1))
        ++n;
    EXPECT_EQ(n, 2u);  // both classes once, in the first cycle
}

TEST(CrownStand, BadBranchOrientationCodeIsLogged) {
    Deck deck = branch_stand(1);
    deck.file("branch_secondary.input").put(54, 18, 19, "16");
    // Runs the binary directly because run_stand expects status 0.
    const auto root = testing::scratch_dir("Crown_bad_code");
    const auto run = testing::run_tarven(deck.write(root));
    EXPECT_EQ(run.status, 1);
    // A real run logs the error code in this file, whereas --check only reports such codes and
    // leaves the output directory empty.
    EXPECT_EQ(testing::read_text(root / "output_dir" / "error_messages.output"),
              "*** ERROR ** PDF flag for primary branches is out of range.\n");
}

// Every file switched on; frequencies and look angles from the value table.
Deck foliage_deck(const std::vector<std::string>& ghz, const std::vector<std::string>& degrees) {
    Deck deck = Deck::bare_soil();
    for (int col : {13, 26, 39, 53}) deck.file("configuration.input").put(13, col, col, "1");
    // The final 1 takes the values from the value table, so start, stop and step stay at zero.
    deck.quantity("sensor.input", 14, cols::sensor, "0.0", "0.0", "0.0", 1).level(2, 2);
    deck.quantity("sensor.input", 21, cols::sensor, "0.0", "0.0", "0.0", 1).level(1, 1);
    // The frequencies go in before the angles, the order in which sensor.input lists the two
    // quantities.
    deck.value_block(ghz).value_block(degrees);
    return deck;
}

// A plain function, so that several tests can name it in their tables of function pointers, beside
// the lambdas without captures.
void add_needles(Deck& deck) {
    deck.with_constituent(constituent::needle);
    deck.quantity("needle.input", 28, cols::needle_length, "6.0", "6.0", "0.0", 0);
}

TEST(CrownStand, FoliageStandsAreFiniteEverywhere) {
    struct Stand {
        const char* name;
        void (*add)(Deck&);
    };
    const Stand stands[] = {
        {"leaves", [](Deck& d) { d.with_constituent(constituent::leaf); }},
        {"needles", add_needles},
        {"full",
         [](Deck& d) {
             d.with_constituent(constituent::trunk)
                 .with_constituent(constituent::br1)
                 .with_constituent(constituent::br2);
             d.with_constituent(constituent::leaf);
         }},
    };
    for (const Stand& stand : stands) {
        Deck deck = foliage_deck({"0.5", "5.0", "20.0"}, {"0.0", "30.0", "60.0", "89.9"});
        stand.add(deck);
        std::filesystem::path output_dir;
        const auto records = run_stand(deck, std::string("finite_") + stand.name, nullptr, &output_dir);
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(output_dir)) {
            ++files;
            if (entry.path().filename() == "console.log") continue;  // text, and the banner's asterisks
            for (const auto& line : testing::read_lines(entry.path())) {
                EXPECT_EQ(line.find("nan"), std::string::npos) << entry.path() << ": " << line;
                EXPECT_EQ(line.find("inf"), std::string::npos) << entry.path() << ": " << line;
                // A row of asterisks is how a fixed-width field shows a number too wide for it,
                // which would otherwise go unnoticed.
                EXPECT_EQ(line.find("******"), std::string::npos) << entry.path() << ": " << line;
            }
        }
        EXPECT_EQ(files, 15);  // 11 fixed-format files, the two tidy ones, the manifest and console.log
        // Three frequencies times four angles.
        ASSERT_EQ(records.size(), 12u);
        for (const Record& r : records) {
            EXPECT_GT(field(r.like[direct_crown], 1), -100.0) << stand.name;
            EXPECT_GT(field(r.like[direct_crown], 2), -100.0) << stand.name;
        }
    }
}

TEST(CrownStand, RayleighLeavesAndBothNeedleModelsHaveAReciprocalDirectCrownTerm) {
    struct Case {
        const char* name;
        const char* ghz;
        void (*add)(Deck&);
        const char* model_line;
    };
    // The frequency decides which scattering model is used: the same needles are Rayleigh
    // scatterers at 5 GHz and not at 20 GHz. The console line proves that the intended model ran,
    // so a shifted threshold fails here instead of testing one model twice.
    const Case cases[] = {
        {"rayleigh_leaves", "1.25", [](Deck& d) { d.with_constituent(constituent::leaf); },
         " Leaf Phys Optics = F"},
        {"rayleigh_needles", "5.0", add_needles, " needle rayleigh = T"},
        {"long_needles", "20.0", add_needles, " needle rayleigh = F"},
    };
    for (const Case& c : cases) {
        Deck deck = foliage_deck({c.ghz}, {"0.0", "35.0", "70.0"});
        c.add(deck);
        std::string console;
        const auto records = run_stand(deck, c.name, &console);
        EXPECT_NE(console.find(c.model_line), std::string::npos) << c.name;
        ASSERT_EQ(records.size(), 3u);
        for (const Record& r : records) {
            const std::string& vh_hv = r.cross[direct_crown];
            EXPECT_GT(field(vh_hv, 1), -100.0) << c.name;
            EXPECT_EQ(vh_hv.substr(3, 7), vh_hv.substr(12, 7)) << c.name << ": " << vh_hv;
        }
    }
}

TEST(CrownStand, LeafDensityChangeAloneRecomputesNoScattering) {
    Deck deck = foliage_deck({"5.0"}, {"30.0"});
    deck.with_constituent(constituent::leaf);
    // Densities 100, 200 and 300 on the third level, below the single angle and the single
    // frequency, give three records.
    deck.quantity("leaf.input", 42, cols::leaf_density, "100.0", "300.0", "100.0", 0).level(17, 3);
    std::string console;
    EXPECT_EQ(run_stand(deck, "leaf_density", &console).size(), 3u);
    // Needed for the next check: with no such line at all, find and rfind would both return npos
    // and compare equal.
    EXPECT_NE(console.find(" Leaf Phys Optics"), std::string::npos);
    // The first and the last occurrence coincide, so the line was printed exactly once for three
    // densities.
    EXPECT_EQ(console.find(" Leaf Phys Optics"), console.rfind(" Leaf Phys Optics"));
}

TEST(CrownStand, RayleighShapesThatAreNoSpheroidStopWithAClearLine) {
    Deck thick = foliage_deck({"1.25"}, {"30.0"});
    thick.with_constituent(constituent::leaf);
    // Makes the diameter equal to the thickness of 0.02 cm. The disc must be strictly thinner than
    // its diameter, so equality is already refused.
    thick.quantity("leaf.input", 35, cols::moisture, "0.02", "0.02", "0.0", 0);  // diameter 0.02 cm
    auto run = testing::run_tarven(thick.write(testing::scratch_dir("Crown_thick_leaf")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        testing::without_notices(run.err),
        "tarven: leaf.input:28: leaf thickness (cm): 0.02: the Rayleigh disc needs a leaf thinner than its "
        "diameter (diameter 0.02 cm)\n");
    Deck stubby = foliage_deck({"1.25"}, {"30.0"});
    add_needles(stubby);
    // Overrides the 6 cm of add_needles. Half of the 0.1 cm diameter is 0.05 cm, so this length
    // lies exactly on the limit, which is refused too.
    stubby.quantity("needle.input", 28, cols::needle_length, "0.05", "0.05", "0.0", 0);
    run = testing::run_tarven(stubby.write(testing::scratch_dir("Crown_short_needle")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(testing::without_notices(run.err),
              "tarven: needle.input:28: needle length (cm): 0.05: the Rayleigh ellipsoid needs a needle "
              "longer than "
              "half its diameter (diameter 0.1 cm)\n");
}

}  // namespace
}  // namespace tarven
