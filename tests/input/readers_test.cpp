/*
 * Runs read_input on complete decks and checks what lands in Records: the registry of quantities,
 * the configuration, the permittivities and the nesting sweep. Each fixture test starts from a
 * bare-soil deck, edits single columns or whole quantities, then writes the deck to a scratch
 * directory and reads it back. Edits must therefore come before read() or read_stop(). Bad decks
 * are judged by the Stop they raise, through a numeric error code, a console line or a diagnostic
 * text.
 */
#include "input/readers.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "common/stop.hpp"
#include "support/deck.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

// Holds the deck under edit and the records it is read into. Tests that loop over cases replace
// the deck but keep the same Records object, so those loops look at the Stop and not at values
// left by an earlier read.
class ReadersTest : public ::testing::Test {
protected:
    Deck deck = Deck::bare_soil();
    std::unique_ptr<Records> records = std::make_unique<Records>();

    // The directory is named after the running test, so repeated writes within one test ask for
    // the same name.
    std::filesystem::path write() {
        return deck.write(
            testing::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void read() { read_input(write(), *records); }
    // The stop that reading the deck ends with.
    Stop read_stop() {
        // Returns a copy of the Stop, so callers can check several of its fields. A deck that
        // reads to its end is recorded as a failure and yields a default Stop.
        try {
            read();
        } catch (const Stop& stop) {
            return stop;
        }
        ADD_FAILURE() << "the deck was read without a stop";
        return {};
    }
    const Registry& reg() const { return records->registry; }
    const Configuration& config() const { return records->config; }
};

TEST_F(ReadersTest, BareSoilDeckFillsTheRegistry) {
    read();
    EXPECT_EQ(reg().sensor.value(1), 30.0f);
    EXPECT_EQ(reg().sensor.value(2), 5.0f);
    EXPECT_EQ(reg().soil.value(1), 0.2f);
    EXPECT_EQ(reg().surface.value(2), 10.0f);
    EXPECT_EQ(reg().canopy.value(2), 8.0f);
    EXPECT_EQ(reg().trunk.value(3), 25.0f);
    EXPECT_EQ(reg().environ.value(3), 20.0f);
    EXPECT_EQ(config().i_pdf(9), 1);
    EXPECT_EQ(config().surface_mod, 1);
    EXPECT_TRUE(config().l_surface_type(surface::soil));
    EXPECT_FALSE(config().l_surface_type(surface::water));
    EXPECT_EQ(reg().sensor.count(1), 1);
    EXPECT_EQ(reg().snow.count(1), 1);
}

TEST_F(ReadersTest, FrequencyTableAndLookAngleRange) {
    // The last argument is the table code: 1 takes the values from a block of the value table, 0
    // uses the start, stop and step fields.
    deck.quantity("sensor.input", 14, cols::sensor, "", "", "", 1)
        .quantity("sensor.input", 21, cols::sensor, "20.00", "60.00", "20.00", 0)
        .value_block({"1.25", "5.3", "9.6"});
    read();
    // From 20 to 60 in steps of 20 gives (60 - 20) / 20 + 1 = 3 angles; the frequency count below
    // is the length of its block.
    EXPECT_EQ(reg().sensor.count(1), 3);
    EXPECT_EQ(reg().sensor.count(2), 3);
    EXPECT_EQ(reg().sensor.value(1), 20.0f);
    EXPECT_EQ(reg().sensor.value(2), 1.25f);
    EXPECT_EQ(reg().sensor.start(2), 1.25f);
    // The first index is the entry within the block, the second the quantity.
    EXPECT_EQ(reg().sensor.table(3, 2), 9.6f);
    EXPECT_TRUE(reg().sensor.tabled(2));
    EXPECT_FALSE(reg().sensor.tabled(1));
}

TEST_F(ReadersTest, ValueTableBlocksFollowTheReadingOrderNotTheLineOrder) {
    // Look angle (sensor file) comes before the leaf diameter; within the leaf file the
    // number density block comes before the thickness block although its line is later.
    deck.with_constituent(constituent::leaf)
        .quantity("sensor.input", 21, cols::sensor, "99.", "", "", 1)
        .quantity("leaf.input", 28, cols::leaf_thickness, "", "", "", 1)
        .quantity("leaf.input", 35, cols::moisture, "", "", "", 1)
        .quantity("leaf.input", 42, cols::leaf_density, "", "", "", 1)
        .value_block({"10.0", "20.0"})
        .value_block({"100.0", "200.0", "300.0"})
        .value_block({"4.0"})
        .value_block({"0.01", "0.02"});
    read();
    EXPECT_EQ(reg().sensor.value(1), 10.0f);
    EXPECT_EQ(reg().sensor.start(1), 10.0f);  // table entry 1, not the start field
    EXPECT_EQ(reg().leaf.count(3), 3);
    EXPECT_EQ(reg().leaf.table(3, 3), 300.0f);
    EXPECT_EQ(reg().leaf.value(4), 4.0f);
    EXPECT_EQ(reg().leaf.count(5), 2);
    EXPECT_EQ(reg().leaf.table(2, 5), 0.02f);
}

TEST_F(ReadersTest, FourColumnStepsHoldTwoImpliedDecimals) {
    deck.with_constituent(constituent::leaf)
        .quantity("leaf.input", 28, cols::leaf_thickness, "0.05", "0.20", "  05", 0);
    read();
    EXPECT_EQ(reg().leaf.delta(5), 0.05f);
    // (0.20 - 0.05) / 0.05 + 1 = 4. None of these decimals is exact in binary, so the count must
    // not lose its last step to rounding.
    EXPECT_EQ(reg().leaf.count(5), 4);
}

// The read itself is most of the check: opening a missing file raises a Stop, which would fail
// this test.
TEST_F(ReadersTest, AbsentConstituentFilesAreNeverOpened) {
    // bare_soil has no leaf, needle or branch files at all.
    read();
    EXPECT_FALSE(config().l_configure(configure::present(constituent::leaf)));
}

TEST_F(ReadersTest, ConstituentFilesFillTheirGroupsAndCodes) {
    deck.with_constituent(constituent::needle).with_constituent(constituent::br6);
    // Distribution code 14 replaces the needle's code; the other needle and branch numbers
    // expected below come from the deck helper.
    deck.file("needle.input").put(53, 18, 19, "14");
    read();
    EXPECT_EQ(reg().ndl.value(5), 2.0f);
    EXPECT_EQ(reg().ndl.value(3), 10000.0f);
    EXPECT_EQ(config().i_pdf(8), 14);
    EXPECT_EQ(reg().br6.value(4), 2.0f);
    EXPECT_EQ(config().i_pdf(7), 1);
}

TEST_F(ReadersTest, ConfigurationSwitches) {
    deck.file("configuration.input")
        .put(13, 39, 39, "1")
        .put(45, 26, 26, "1")
        .put(49, 38, 38, "2")
        .put(65, 30, 30, "1")
        .put(61, 70, 70, "1")
        .put(61, 14, 14, "2");
    deck.file("configuration.input").put(13, 53, 53, " ");  // a blank switch reads as 0
    // Code 2 for the ground permittivity makes the reader need this table, so it gets one row: 5.0
    // and 0.5.
    deck.file("dielectric_ground_table.input")
        .put(9, 34, 35, "1")
        .put(11, 20, 26, "5.0")
        .put(11, 32, 38, "0.5");
    // The trunk's size distribution code 2 brings in the histogram, which needs a bin count, a
    // non-zero total and a positive width to be accepted.
    deck.file("histogram_trunk_diam.input").put(8, 36, 37, "1").put(14, 26, 30, "3").put(14, 37, 42, "2.0");
    read();
    const auto& c = config().l_configure;
    EXPECT_FALSE(config().l_files(1));
    EXPECT_FALSE(config().l_files(2));
    EXPECT_TRUE(config().l_files(3));
    EXPECT_FALSE(config().l_files(4));
    // The form codes exclude one another: br1 with code 1 uses the dry density model and so has no
    // permittivity table.
    EXPECT_TRUE(c(configure::dry_density_model(constituent::br1)));
    EXPECT_FALSE(c(configure::permittivity_table(constituent::br1)));
    EXPECT_TRUE(c(configure::permittivity_table(constituent::ground)));
    EXPECT_TRUE(c(configure::distribution_1(constituent::needle)));
    EXPECT_TRUE(c(configure::distribution_1(constituent::br5)));  // accepted, no effect
    EXPECT_TRUE(c(configure::size_distribution(constituent::trunk)));
    EXPECT_EQ(config().trunk_hist.bins, 1);
    // The table holds the imaginary part as a positive number and the reader stores it negated.
    // The same row serves soil and water, but the number of rows is recorded for soil alone.
    EXPECT_EQ(records->dielectric.c_dielectric(medium::soil), cfloat(5.0f, -0.5f));
    EXPECT_EQ(records->dielectric.c_dielectric(medium::water), cfloat(5.0f, -0.5f));
    EXPECT_EQ(reg().i_eps_num(medium::soil), 1);
    EXPECT_EQ(reg().i_eps_num(medium::water), 0);
}

TEST_F(ReadersTest, ConfigurationErrorsStopAtTheFirstBadCode) {
    // One column of the configuration file, the bad code put there and the error code the read
    // must stop with.
    struct Case {
        int line, column;
        const char* value;
        int code;
    };
    const Case cases[] = {
        {13, 26, "2", 15},  // an output switch
        {29, 33, "3", 15},  // a presence switch
        {45, 14, "3", 10},  // a permittivity form code
        {65, 30, "7", 10},  // a distribution code
        {61, 48, "1", 3},   // branch class 3 with distribution code 1
        {61, 59, "2", 3},   // branch class 4 with a size distribution
    };
    for (const Case& c : cases) {
        // A fresh deck for each case keeps the previous bad code from stopping the read first.
        deck = Deck::bare_soil();
        deck.file("configuration.input").put(c.line, c.column, c.column, c.value);
        EXPECT_EQ(read_stop().error_code, c.code) << c.line << ":" << c.column;
    }
    // Presence switches are converted before any form code is.
    deck = Deck::bare_soil();
    deck.file("configuration.input").put(45, 14, 14, "5").put(32, 26, 26, "5");
    EXPECT_EQ(read_stop().error_code, 15);
}

TEST_F(ReadersTest, GroundSurfaceKinds) {
    // Code 3 in column 25 selects ice and 1 in column 48 adds the snow layer. Snow is a flag of
    // its own, so both hold at once.
    deck.file("ground.input").put(14, 25, 25, "3").put(14, 48, 48, "1");
    deck.file("dielectric_snow_table.input")
        .put(9, 34, 35, "2")
        .put(11, 20, 26, "1.5")
        .put(11, 32, 38, "0.01")
        .put(12, 20, 26, "1.6")
        .put(12, 32, 38, "0.02");
    // From 0.1 to 0.3 in steps of 0.1 gives three snow thicknesses.
    deck.quantity("ground.input", 69, cols::snow, "0.1", "0.3", "0.1", 0);
    read();
    EXPECT_FALSE(config().l_surface_type(surface::soil));
    EXPECT_FALSE(config().l_surface_type(surface::water));
    EXPECT_TRUE(config().l_surface_type(surface::snow));
    EXPECT_TRUE(config().l_surface_type(surface::ice));
    EXPECT_EQ(reg().snow.count(1), 3);
    EXPECT_EQ(reg().i_eps_num(medium::snow), 2);
    // The conjugate slot keeps the positive imaginary part, taken from the first of the two rows.
    EXPECT_EQ(records->dielectric.c_dielectric(medium::conjugate(medium::snow)), cfloat(1.5f, 0.01f));
}

TEST_F(ReadersTest, GroundCodes) {
    // A field of the ground file given by its line and column span, the text put there and the
    // error code expected.
    struct Case {
        int line, first, last;
        const char* value;
        int code;
    };
    const Case cases[] = {
        {14, 25, 25, "4", 25},   // surface type
        {14, 48, 48, "2", 15},   // snow layer switch
        {23, 81, 81, "2", 15},   // moisture table code
        {69, 81, 81, "2", 15},   // snow thickness code, converted even without snow
        {37, 80, 81, "11", 15},  // two-digit code of the correlation length
    };
    for (const Case& c : cases) {
        deck = Deck::bare_soil();
        deck.file("ground.input").put(c.line, c.first, c.last, c.value);
        EXPECT_EQ(read_stop().error_code, c.code) << c.line;
    }
    // A sand code of 2 is a range; without snow its zero step is not counted.
    deck = Deck::bare_soil();
    deck.file("ground.input").put(46, 80, 80, "2");
    // With a table code of 0, a zero step between different ends is normally error 20. Without a
    // snow layer the range is dropped: one thickness is counted and its value is 0, not the start
    // field's 0.1.
    deck.quantity("ground.input", 69, cols::snow, "0.1", "0.5", "0.0", 0);
    read();
    EXPECT_EQ(reg().soil.count(2), 1);
    EXPECT_EQ(reg().snow.count(1), 1);
    EXPECT_EQ(reg().snow.value(1), 0.0f);
}

TEST_F(ReadersTest, SoilTextureTablesAreNotSupported) {
    deck.file("ground.input").put(51, 80, 80, "1");
    const Stop stop = read_stop();
    // This stop carries its text in the console line, leading blank included, and is told apart
    // from the numbered errors by its code of 0.
    EXPECT_EQ(stop.console_line, " NOT YET SET UP TO READ SOIL TEXTURE VECTOR");
    EXPECT_EQ(stop.error_code, 0);
    EXPECT_EQ(stop.status, 1);
}

TEST_F(ReadersTest, ZeroStepWithDifferentStopIsError20) {
    // No number of zero steps leads from 10 to 20, and computing the count would divide by zero.
    deck.quantity("environment.input", 21, cols::environment, "10.0", "20.0", "0.0", 0);
    EXPECT_EQ(read_stop().error_code, 20);
}

TEST_F(ReadersTest, PermittivityTableRows) {
    // Code 2 in this column selects the leaf's permittivity table; the constituent is then added
    // so that its files are read.
    deck.file("configuration.input").put(49, 14, 14, "2");
    deck.with_constituent(constituent::leaf);
    deck.file("dielectric_leaf_table.input")
        .put(9, 34, 35, "2")
        .put(11, 20, 26, "10.500")
        .put(11, 32, 38, "3.250")
        .put(12, 20, 26, "12000")
        .put(12, 32, 38, "4000");  // implied decimals
    read();
    EXPECT_EQ(reg().c_eps_vect(1, eps_column::leaf), cfloat(10.5f, -3.25f));
    EXPECT_EQ(reg().c_eps_vect_c(1, eps_column::leaf), cfloat(10.5f, 3.25f));
    // "12000" and "4000" have no point, so three implied decimals apply: 12000 / 1000 = 12 and
    // 4000 / 1000 = 4.
    EXPECT_EQ(reg().c_eps_vect(2, eps_column::leaf), cfloat(12.0f, -4.0f));
    EXPECT_EQ(reg().i_eps_num(medium::leaf), 2);
    // The current permittivity starts out as the first table row, with its conjugate kept in a
    // separate slot.
    EXPECT_EQ(records->dielectric.c_dielectric(medium::leaf), cfloat(10.5f, -3.25f));
    EXPECT_EQ(records->dielectric.c_dielectric(medium::conjugate(medium::leaf)), cfloat(10.5f, 3.25f));
}

TEST_F(ReadersTest, HistogramIsNormalisedToUnitArea) {
    deck.file("configuration.input").put(61, 14, 14, "2");
    deck.file("histogram_trunk_diam.input")
        .put(8, 36, 37, "2")
        .put(14, 9, 14, "10.0")
        .put(14, 26, 30, "1")
        .put(14, 37, 42, "2.0")
        .put(15, 9, 14, "12.0")
        .put(15, 26, 30, "3")
        .put(15, 37, 42, "2.0");
    read();
    const TrunkHistogram& h = config().trunk_hist;
    EXPECT_EQ(h.bins, 2);
    EXPECT_EQ(h.diameter(2), 12.0f);
    // Each density is count / (total count * bin width): 1 / (4 * 2) = 0.125 and 3 / (4 * 2) =
    // 0.375. The area is then (0.125 + 0.375) * 2 = 1. These values are exact in binary, so plain
    // equality holds.
    EXPECT_EQ(h.density(1), 0.125f);
    EXPECT_EQ(h.density(2), 0.375f);
}

TEST_F(ReadersTest, NestingLevels) {
    deck.level(1, 1).level(2, 7);
    deck.file("parameter_nesting.input").put(16, 23, 25, "   ");
    read();
    // The second index picks the column of the table: 1 is the entry's own number, 2 the value set
    // by level(). A blank field reads as 0.
    EXPECT_EQ(records->sweep.i_nest(1, 2), 1);
    EXPECT_EQ(records->sweep.i_nest(2, 2), 7);
    EXPECT_EQ(records->sweep.i_nest(3, 2), 0);
    EXPECT_EQ(records->sweep.i_nest(61, 1), 61);
}

// Counts that would overrun the fixed tables or divide by zero are refused with a line
// naming the file, the line and the columns.
TEST_F(ReadersTest, CountsOutsideTheTablesAreRefused) {
    // A name for failure messages, the edit that spoils a bare-soil deck, and the full diagnostic
    // expected.
    struct Case {
        const char* what;
        std::function<void(Deck&)> edit;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"histogram bins",
         [](Deck& d) {
             // Without the size distribution code the histogram would not be needed and its bad
             // count would go unnoticed; the other histogram cases set it for the same reason.
             d.file("configuration.input").put(61, 14, 14, "2");
             d.file("histogram_trunk_diam.input").put(8, 36, 37, "16");
         },
         "tarven: histogram_trunk_diam.input:8:36-37: number of bins: 16: must be 1 to 15"},
        {"zero total count",
         [](Deck& d) {
             d.file("configuration.input").put(61, 14, 14, "2");
             // The total count is a divisor in the density, so a sum of 0 has to be refused
             // beforehand.
             d.file("histogram_trunk_diam.input")
                 .put(8, 36, 37, "1")
                 .put(14, 26, 30, "0")
                 .put(14, 37, 42, "2.0");
         },
         "tarven: histogram_trunk_diam.input: the bin counts add up to 0; at least one must be non-zero"},
        {"zero bin width",
         [](Deck& d) {
             d.file("configuration.input").put(61, 14, 14, "2");
             d.file("histogram_trunk_diam.input")
                 .put(8, 36, 37, "1")
                 .put(14, 26, 30, "4")
                 .put(14, 37, 42, "0.0");
         },
         "tarven: histogram_trunk_diam.input:14:37-42: bin width: 0: must be above 0"},
        {"bin width so small that the density overflows",
         [](Deck& d) {
             // "1E-38" has no point, so two implied decimals make it 1e-40, as the message shows.
             // That is still above 0 and passes the zero check, but the density 4 / (4 * 1e-40) =
             // 1e40 exceeds the largest float, about 3.4e38.
             d.file("configuration.input").put(61, 14, 14, "2");
             d.file("histogram_trunk_diam.input")
                 .put(8, 36, 37, "1")
                 .put(14, 26, 30, "4")
                 .put(14, 37, 42, "1E-38");
         },
         "tarven: histogram_trunk_diam.input:14:37-42: bin width: 1e-40: too small, the bin's density per "
         "unit "
         "diameter overflows"},
        {"empty permittivity table",
         [](Deck& d) {
             // The form code makes the trunk table required. At least one row is needed because
             // the starting permittivity comes from the first.
             d.file("configuration.input").put(45, 14, 14, "2");
             d.file("dielectric_trunk_table.input").put(9, 34, 35, "0");
         },
         "tarven: dielectric_trunk_table.input:9:34-35: number of rows: 0: must be 1 to 99"},
        {"empty value block",
         [](Deck& d) { d.quantity("sensor.input", 14, cols::sensor, "", "", "", 1).value_block({}); },
         "tarven: parameter_value_table.input:9:34-35: frequency number of table values: 0: a block must "
         "hold 1 to 99 values"},
        {"short value table",
         [](Deck& d) {
             // Two quantities ask for a block but one is supplied. Frequency is read first and
             // takes it, so the message blames the look angle and names frequency as the last one
             // served.
             d.quantity("sensor.input", 14, cols::sensor, "", "", "", 1)
                 .quantity("sensor.input", 21, cols::sensor, "", "", "", 1)
                 .value_block({"1.0"});
         },
         "tarven: sensor.input:21:80: look angle table code: 1: parameter_value_table.input has no block 2 "
         "for it: it ends "
         "after line 11, after the block of frequency (sensor.input:14); the blocks are taken in reading "
         "order, one "
         "per table code 1"},
    };
    for (const Case& c : cases) {
        deck = Deck::bare_soil();
        c.edit(deck);
        const Stop stop = read_stop();
        EXPECT_EQ(stop.diagnostic, c.diagnostic) << c.what;
        // Code 0 sets these stops apart from the numbered input errors; the diagnostic alone says
        // what is wrong.
        EXPECT_EQ(stop.error_code, 0) << c.what;
    }
}

TEST_F(ReadersTest, MissingAndShortFilesNameTheFile) {
    deck.remove("environment.input");
    EXPECT_NE(read_stop().diagnostic.find("cannot open input file environment.input"), std::string::npos);
    deck = Deck::bare_soil();
    deck.file("ground.input").truncate(60);
    EXPECT_EQ(read_stop().diagnostic, "tarven: ground.input ends after line 60, but line 61 is required");
}

TEST(AuxiliaryReaders, MediumAndHistogramNumbersOutOfRange) {
    Registry reg;
    FArray<cfloat, 24> c_dielectric;
    TrunkHistogram hist;
    // The numbers must be refused before a file is opened: a file that cannot be opened stops with
    // code 0, not with the 120 and 125 expected here.
    DeckDirectory here(".");
    for (int m : {0, 12}) {
        try {
            read_eps_table(m, here, reg, c_dielectric);
            // Reached when no Stop was thrown; without it a call that accepted the number would
            // pass unnoticed.
            ADD_FAILURE();
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.error_code, 120);
        }
    }
    try {
        read_histogram(2, here, hist);
        ADD_FAILURE();
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.error_code, 125);
    }
}

}  // namespace
}  // namespace tarven
