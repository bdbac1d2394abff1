// Every kind of ground gives complete output files with numbers only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "output/write_data.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

struct SurfaceCase {
    const char* name;
    void (*edit)(Deck&);
};

void water(Deck& d) {
    d.file("ground.input").put(14, 25, 25, "2");
    d.quantity("ground.input", 60, cols::salinity, "0.0", "35.0", "35.0", 0);
}
// The snow quantity runs 0, 0.25 and 0.5, so a switched-on layer without snow is covered too. It
// sits on level 2 because every_model already holds level 1.
void snow_on_soil(Deck& d) {
    d.file("ground.input").put(14, 48, 48, "1");
    d.quantity("ground.input", 69, cols::snow, "0.0", "0.5", "0.25", 0).level(60, 2);
    d.file("dielectric_snow_table.input").put(9, 34, 35, "1").put(11, 20, 26, "1.6").put(11, 32, 38, "0.005");
}
void ice(Deck& d) { d.file("ground.input").put(14, 25, 25, "3").put(78, 18, 19, "0"); }
// Look angles 0, 30 and 60 degrees, so that every run includes normal incidence, where formulas in
// the angle can turn into 0/0.
void every_model(Deck& d) {
    d.quantity("sensor.input", 21, cols::sensor, "0.00", "60.00", "30.00", 0).level(1, 1);
    d.file("parameter_nesting.input").put(13 + 1, 23, 25, "1");
}

TEST(Surfaces, EveryGroundGivesFiniteRecords) {
    const SurfaceCase cases[] = {{"water", water}, {"snow", snow_on_soil}, {"ice", ice}};
    for (const SurfaceCase& c : cases) {
        for (int model : {0, 1, 2, 3, 4}) {
            // Ice runs with model 0 alone; BackscatterModelOnIceIsError50 checks the refusal with
            // model 1.
            if (std::string(c.name) == "ice" && model != 0) continue;  // error 50
            Deck deck = Deck::bare_soil();
            every_model(deck);
            c.edit(deck);
            // Comes after c.edit because ice writes the same columns and the last write has to be
            // the loop's model.
            deck.file("ground.input").put(78, 18, 19, std::to_string(model));
            const auto root = testing::scratch_dir(std::string("Surfaces_") + c.name + std::to_string(model));
            const auto run = testing::run_tarven(deck.write(root));
            // A failed run ends the whole test here, before its output files are read.
            ASSERT_EQ(run.status, 0) << c.name << " " << model << ": " << run.err << run.out;
            for (const OutputFile& file : output_files) {
                std::string text = testing::read_text(root / "output_dir" / file.name);
                // Lower case lets one search find NaN, nan and NAN alike. The unsigned char
                // parameter matters: tolower is undefined for negative char values.
                std::transform(text.begin(), text.end(), text.begin(),
                               [](unsigned char ch) { return std::tolower(ch); });
                EXPECT_EQ(text.find("nan"), std::string::npos) << c.name << " " << model << " " << file.name;
                EXPECT_EQ(text.find("inf"), std::string::npos) << c.name << " " << model << " " << file.name;
                // A run of asterisks is what a Fortran-style fixed-width field shows when its
                // number does not fit.
                EXPECT_EQ(text.find("******"), std::string::npos)
                    << c.name << " " << model << " " << file.name;
            }
        }
    }
}

TEST(Surfaces, BackscatterModelOnIceIsError50) {
    Deck deck = Deck::bare_soil();
    ice(deck);
    deck.file("ground.input").put(78, 18, 19, "1");
    const auto root = testing::scratch_dir("SurfacesIceModel");
    const auto run = testing::run_tarven(deck.write(root));
    EXPECT_EQ(run.status, 1);
    // The whole file must equal this line, so an additional message fails the test as well.
    EXPECT_EQ(testing::read_text(root / "output_dir" / "error_messages.output"),
              "*** ERROR ** ONLY SOIL SURFACE ALLOWED FOR BACKSCATTER\n");
}

}  // namespace
}  // namespace tarven
