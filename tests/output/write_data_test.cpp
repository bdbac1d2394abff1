// Header and family blocks of the output files, against lines written from their layouts.
#include "output/write_data.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "common/stop.hpp"
#include "records/configuration.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

std::string pad30(const std::string& name) { return name + std::string(30 - name.size(), ' '); }
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

class OutputFilesTest : public ::testing::Test {
protected:
    std::filesystem::path root =
        testing::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::path output = root / "output_dir";
};

// Trunks, leaves (from a permittivity table), needles and branch class 3; the look angle
// (level 3) inside the trunk diameter (level 7); only the phase-matrix file of the optional ones.
Deck mixed_stand() {
    Deck deck = Deck::bare_soil();
    deck.with_constituent(constituent::trunk)
        .with_constituent(constituent::leaf)
        .with_constituent(constituent::needle)
        .with_constituent(constituent::br3);
    deck.file("configuration.input").put(13, 26, 26, "1").put(49, 14, 14, "2");
    deck.file("dielectric_leaf_table.input")
        .put(9, 34, 35, "1")
        .put(11, 20, 26, "10.500")
        .put(11, 32, 38, "3.250");
    // Tilted trunks; a size code that no computation reads (no size distribution) shows as unknown.
    deck.file("trunk_and_gross_canopy.input").put(76, 18, 19, "2").put(83, 18, 19, "2");
    deck.file("leaf.input").put(51, 18, 19, "3");
    deck.file("needle.input").put(53, 18, 19, "14");
    deck.file("branch_3rd.input").put(54, 18, 19, "17");
    deck.quantity("sensor.input", 21, cols::sensor, "20.00", "30.00", "10.00", 0).level(1, 3);
    deck.quantity("trunk_and_gross_canopy.input", 43, cols::trunk_size, "20.0", "40.0", "10.0", 0)
        .level(13, 7);
    return deck;
}

std::vector<std::string> family(int number, const std::string& diameter) {
    return {
        "",
        " Family Number     " + std::to_string(number),
        "",
        " RADAR Look Angle = 20.0 Degrees, Radar Frequency =   5.00 GHz",
        " Canopy Density =  0.10 Trees per square meter, Crown Height =  8.00 meters, Trunk Height = 10.00 "
        "meters, Vegetation Temperature =  20.00 degrees C.",
        " Soil Volumetric Moisture = 0.200, Soil RMS Roughness =  1.00 cm, Soil Correlation Length =  10.00 "
        "cm, "
        "Soil % Sand = 40.00 cm, Soil % Clay = 20.00 cm, Soil Temperature =  20.00 degrees C., Model Type "
        "= " +
            pad30("Geometrical Optics"),
        " Trunk Gravimetric Moisture = 0.500, Trunk Dry Density = 0.400 cm, Trunk Diameter = " + diameter +
            " cm",
        " Leaf  Dielectric = 10.500 -j 3.250, Leaf Density =  500.00 leaves per cubic meter, Leaf Diameter = "
        " "
        "5.000 cm, Leaf Thickness = 0.020 cm",
        " Needle Gravimetric Moisture = 0.600, Needle Dry Density = 0.300 cm, Needle Density =  0.1000E+05 "
        "needles per cubic meter, Needle Diameter = 0.100 cm, Needle Length =  2.000 cm",
        " 3rd Branch Grav Moist = 0.500, 3rd Branch Dry Dens= 0.400 cm, 3rd Branch Dens=   1.000 branches "
        "per "
        "cubic meter, 3rd Branch Diam =  2.000 cm, 3rd Branch Lng=   1.000 meters",
        " **** Phase Matrices ****",
        "   Theta  " + blanks(15) + "Ground-Crown-Ground" + blanks(35) + "Crown-Ground" + blanks(38) +
            "Ground-Crown" + blanks(38) + "Direct Crown" + blanks(37) + "Specular Trunk",
        "   (deg)  ",
    };
}

TEST_F(OutputFilesTest, HeaderAndFamilyBlocksOfAMixedStand) {
    const auto run = testing::run_tarven(mixed_stand().write(root));
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<std::string> expected = {
        " TARVEN Version  1. 5",
        "",
        " ****  Forest Canopy Backscatter Model Output File -- Phase Matrices of Indiviual Layers ****",
        " Trunks = T, Primary Branches = F, Secondary Branches = F, 3rd Branches = T, 4th Branches = F, "
        "5th Branches = F, 6th Branches = F, Leaves = T, Needles = T",
        " SOIL_SURFACE = T, WATER_SURFACE = F, SNOW_SURFACE = F, ICE_SURFACE = F",
        " Dielectric Lookup Tables: Trunk = F, Primary Branch = F, Secondary Branch = F, 3rd Branch = F, "
        "4th Branch = F, 5th Branch = F, 6th Branch = F, Leaf = T, Needle = F, Ground = F",
        "",
        " CONSTITUENT ORIENTATION AND SIZE DISTRIBUTIONS:",
        "   Trunk Orient PDF =  2, Form = " + pad30("(1/0.85903)*COS(THETA_c)**8") +
            "  Size PDF =  2, Form = " + pad30("UNKNOWN"),
        "    Leaf Orient PDF =  3, Form = " + pad30("ERECTOPHILE  -- BETA DIST.") +
            "  Size PDF =  0, Form = " + pad30("DEFAULT VALUES"),
        "  Needle Orient PDF = 14, Form = " + pad30("(1.23)*SIN(THETA_c+30)**20") +
            "  Size PDF =  0, Form = " + pad30("DEFAULT VALUES"),
        "  3rd Br Orient PDF = 17, Form = " + pad30("(1.62)*SIN(THETA_c+64)**16") +
            "  Size PDF =  0, Form = " + pad30("DEFAULT VALUES"),
        "",
        "",
        " Nesting Data:",
        "  Variable Number =    1  13",
        "    Nesting Order =    1   2",
        "  Number of Loops =    2   3",
    };
    for (const auto& [number, diameter] : {std::pair{1, "20.000"}, {2, "30.000"}, {3, "40.000"}}) {
        const auto block = family(number, diameter);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    // The file without its records: each combination writes four lines and an empty line,
    // the first labelled with its look angle.
    const auto lines = testing::read_lines(output / "forest_phase_mats.out");
    std::vector<std::string> blocks;
    int records = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].rfind(" 20.000    ", 0) == 0 || lines[n].rfind(" 30.000    ", 0) == 0) {
            ++records;
            n += 4;
            continue;
        }
        blocks.push_back(lines[n]);
    }
    EXPECT_EQ(records, 6);
    EXPECT_EQ(blocks, expected);

    // The always-written files, one optional file, the two tidy files, the manifest, the console
    // log, and no other.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(output)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 12);
    EXPECT_TRUE(std::filesystem::exists(output / "manifest.json"));
    EXPECT_TRUE(std::filesystem::exists(output / "console.log"));
    EXPECT_FALSE(std::filesystem::exists(output / "polarimetric.out"));
}

TEST_F(OutputFilesTest, AllSwitchesOffGiveSevenFiles) {
    ASSERT_EQ(testing::run_tarven(Deck::bare_soil().write(root)).status, 0);
    for (const OutputFile& file : output_files) {
        EXPECT_EQ(std::filesystem::exists(output / file.name), file.l_files_switch == 0) << file.name;
    }
}

TEST_F(OutputFilesTest, InvalidSurfaceModelStopsBeforeAnyFileIsWritten) {
    Deck deck = Deck::bare_soil();
    deck.file("ground.input").put(78, 18, 19, "5");
    const auto run = testing::run_tarven(deck.write(root));
    EXPECT_EQ(run.status, 1);
    // Refused with the deck's values, before the first combination prints anything.
    EXPECT_EQ(run.out, " ERROR -- Invalid surface model (in write_data)\n");
    EXPECT_FALSE(std::filesystem::exists(output / "forest_sigma_like.out"));
    EXPECT_FALSE(std::filesystem::exists(output / "error_messages.output"));

    // The writer itself still refuses the code, before it opens a file.
    auto records = std::make_unique<Records>();
    records->config.surface_mod = 5;
    OutputWriter writer(output);
    try {
        writer.write_combination(true, *records, 1);
        ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.console_line, " ERROR -- Invalid surface model (in write_data)");
        EXPECT_EQ(stop.error_code, 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(output));
}

TEST(ColumnHeadings, TermFilesFromTheirLayouts) {
    LabelVariable label;
    label.heading = "Frequency";
    label.units = "  (GHz)  ";
    std::string vv, vh, phase;
    for (int n = 0; n < 8; ++n) {
        vv += blanks(6) + "VV" + blanks(6) + "HH" + blanks(3);
        vh += blanks(6) + "VH" + blanks(6) + "HV" + blanks(3);
        phase += blanks(6) + "HH" + blanks(5) + "VH" + blanks(5) + "HV" + blanks(2);
    }
    std::string tau;
    for (int n = 0; n < 3; ++n) {
        tau += blanks(7) + "Tau_v+" + blanks(6) + "Tau_h+" + blanks(8) + "Tau_v-" + blanks(6) + "Tau_h-" +
               blanks(1);
    }
    const std::string sigma_names =
        " Frequency     Total Backscatter   Gnd-Crown-Gnd       Crown-Ground       "
        "Ground-Crown       Direct Crown       Trunk-Ground       Ground-Trunk       "
        "Direct Ground";
    EXPECT_EQ(column_headings(OutputContent::sigma_like, label),
              (std::vector<std::string>{" **** Backscattering Cross Section - Sigma0 (dB) ****", sigma_names,
                                        "   (GHz)    " + vv}));
    EXPECT_EQ(column_headings(OutputContent::sigma_cross, label)[2], "   (GHz)    " + vh);
    EXPECT_EQ(column_headings(OutputContent::transmissivity, label),
              (std::vector<std::string>{" **** Transmissivity Values (Tau) ****",
                                        " Frequency" + blanks(20) + " Total Canopy" + blanks(40) +
                                            "Crown Layer" + blanks(41) + "Trunk Layer",
                                        "   (GHz)  " + tau}));
    EXPECT_EQ(column_headings(OutputContent::phase_terms, label)[2], "   (GHz)  " + phase);
    EXPECT_EQ(column_headings(OutputContent::phase_crown, label)[0],
              " **** Backscattering Phase Difference  -- Crown Contributions (tr-VV) (Degrees) ****");
    EXPECT_EQ(column_headings(OutputContent::phase_trunk, label)[1],
              " Frequency" + blanks(10) + "Ground Back" + blanks(10) + "Specular Ground" + blanks(7) +
                  "Trunk Propagation +" + blanks(4) + "Trunk Propagation -" + blanks(7) + "Specular Trunk +" +
                  blanks(8) + "Specular Trunk -");
    EXPECT_EQ(column_headings(OutputContent::kappa_matrices, label)[2],
              "   (GHz)  " + blanks(21) + "positive-going" + blanks(37) + "negative-going" + blanks(36) +
                  "positive-going" + blanks(36) + "negative-going");
    EXPECT_EQ(column_headings(OutputContent::second_stage, label),
              (std::vector<std::string>{" **** Ground Reflection Matrix *** Crown M matrices ****",
                                        " Frequency" + blanks(19) + "Ground Reflection" + blanks(38) +
                                            " M-matrices (crown & trunk)",
                                        "   (GHz)  "}));
}

TEST(HeaderBlock, NestingDataWrapsAfterThirtyValues) {
    auto records = std::make_unique<Records>();
    for (int j = 1; j <= 32; ++j) {
        records->sweep.l_flags(flag::varies(j)) = true;
        records->sweep.i_nest(j, 2) = j <= 2 ? 5 : 10 + j;  // 1 and 2 share a level
        records->sweep.i_count(j, 1) = 2;
    }
    const auto lines = header_block(output_files[0], *records);
    ASSERT_GE(lines.size(), 9u);
    const std::vector<std::string> nesting(lines.end() - 9, lines.end());
    std::string numbers = "  Variable Number = ", orders = "    Nesting Order = ",
                loops = "  Number of Loops = ";
    for (int j = 1; j <= 30; ++j) {
        numbers += (j < 10 ? "   " : "  ") + std::to_string(j);
        const int order = j <= 2 ? 1 : j - 1;
        orders += (order < 10 ? "   " : "  ") + std::to_string(order);
        loops += "   2";
    }
    EXPECT_EQ(nesting, (std::vector<std::string>{"", "", " Nesting Data:", numbers, "  31  32", orders,
                                                 "  30  31", loops, "   2   2"}));
}

TEST(HeaderBlock, NoVaryingVariableLeavesTheLabelsAlone) {
    auto records = std::make_unique<Records>();
    const auto lines = header_block(output_files[0], *records);
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "  Variable Number = ", "    Nesting Order = ", "  Number of Loops = "}));
}

TEST(LabelVariable, FirstAdvancedVariableInTableOrder) {
    SweepState sweep;
    Configuration config;
    LabelVariable label = choose_label_variable(sweep, config);
    EXPECT_EQ(label.heading, " Theta   ");
    EXPECT_EQ(label.units, " (deg)   ");
    EXPECT_EQ(label.variable, 1);

    sweep.l_flag_swap(60, 2) = true;
    sweep.l_flag_swap(22, 2) = true;
    label = choose_label_variable(sweep, config);
    EXPECT_EQ(label.heading, "Ndle Dens");
    EXPECT_EQ(label.units, "ndle/m**3");
    EXPECT_TRUE(label.exponent_format);
    config.density_per_tree(constituent::needle) = true;  // a number per tree
    EXPECT_EQ(choose_label_variable(sweep, config).units, "ndle/tree");
    config.density_per_tree(constituent::needle) = false;

    sweep.l_flag_swap(15, 2) = true;
    EXPECT_EQ(choose_label_variable(sweep, config).heading, " Leaf Mg ");
    config.l_configure(configure::permittivity_table(constituent::leaf)) = true;
    label = choose_label_variable(sweep, config);
    EXPECT_EQ(label.heading, "   Leaf  ");
    EXPECT_EQ(label.units, " RE(epsr)");

    Registry reg;
    FArray<cfloat, 24> c_dielectric;
    c_dielectric(medium::leaf) = cfloat(10.5f, -3.25f);
    EXPECT_EQ(record_label(label, reg, c_dielectric), " 10.500    ");
    reg.ndl.value(3) = 12500.0f;
    sweep.l_flag_swap(15, 2) = false;
    EXPECT_EQ(record_label(choose_label_variable(sweep, config), reg, c_dielectric), " 0.1250E+05");
    sweep.l_flag_swap(22, 2) = false;
    reg.snow.value(1) = 0.25f;
    EXPECT_EQ(record_label(choose_label_variable(sweep, config), reg, c_dielectric), "  0.250    ");
}

}  // namespace
}  // namespace tarven
