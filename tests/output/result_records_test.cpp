// Per-combination records of a bare-soil run with every optional file on, against their
// layouts.
#include <gtest/gtest.h>

#include <cmath>

#include "dielectric/models.hpp"
#include "output/format_line.hpp"
#include "support/deck.hpp"
#include "support/layout.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::Deck;
using testing::matches_layout;

// Eleven characters wide, the A11 field that opens a record: the look angle as " 30.000" and four
// blanks.
const std::string label = " 30.000    ";
// Stands in the same eleven columns on the second and later rows of a matrix, which carry no
// label.
const std::string blank_label(11, ' ');

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int n = 0; n < times; ++n) out += text;
    return out;
}

class BareSoilRecords : public ::testing::Test {
protected:
    // The program runs once for the whole suite and the tests only read its files. `output` is set
    // last, after the exit status has been asserted, so a failed run leaves it null.
    static void SetUpTestSuite() {
        const auto root = testing::scratch_dir("BareSoilRecords");
        Deck deck = Deck::bare_soil();  // soil, geometrical optics, 30 degrees, 5 GHz
        for (int col : {13, 26, 39, 53}) deck.file("configuration.input").put(13, col, col, "1");
        const auto run = testing::run_tarven(deck.write(root));
        ASSERT_EQ(run.status, 0) << run.err;
        output = new std::filesystem::path(root / "output_dir");
    }
    // Deleting a null pointer does nothing, so this also holds when the set-up stopped early.
    static void TearDownTestSuite() { delete output; }

    // The lines of a file from its first record line on.
    static std::vector<std::string> record(const std::string& file,
                                           const std::string& first_line_start = label) {
        const auto lines = testing::read_lines(*output / file);
        for (std::size_t n = 0; n < lines.size(); ++n) {
            // With a start position of 0, `rfind` can match only at the beginning of the line,
            // which makes this a prefix test.
            if (lines[n].rfind(first_line_start, 0) == 0)
                return {lines.begin() + static_cast<long>(n), lines.end()};
        }
        // The failure is not fatal. The empty vector that follows makes the caller's own
        // comparison or size assertion fail as well.
        ADD_FAILURE() << "no record in " << file;
        return {};
    }
    static std::filesystem::path* output;
};

std::filesystem::path* BareSoilRecords::output = nullptr;

TEST_F(BareSoilRecords, LikePolarisedSigma0IsTheGeometricalOpticsBackscatter) {
    // Geometrical optics in backscatter: sigma0 = Gamma0 exp(-tan^2 / (2 m^2)) / (2 m^2 cos^4)
    // for both polarisations, with Gamma0 the nadir reflectivity of the soil.
    const std::complex<double> eps(eps_soil(0.2f, 40.0f, 20.0f, 5.0f, 20.0f));
    const std::complex<double> n = std::sqrt(eps);
    // `std::norm` is the squared modulus, so this is |(n - 1) / (n + 1)|^2. At nadir both
    // polarisations reflect alike, hence a single value for VV and HH.
    const double gamma0 = std::norm((n - 1.0) / (n + 1.0));
    // Mean square slope 2 s^2 / l^2, from an rms height of 1 cm and a correlation length of 10 cm,
    // both in metres: 2 * 0.0001 / 0.01 = 0.02.
    const double m2 = 2.0 * 0.01 * 0.01 / (0.1 * 0.1);
    const double theta = 30.0 * 3.14159265358979 / 180.0;
    // With m2 = 0.02 and 30 degrees the exponent is -(1/3) / 0.04 = -8.33 and the divisor 0.04 *
    // 0.5625 = 0.0225, so sigma0 is about 0.0107 gamma0, some 19.7 dB below it.
    const double sigma =
        gamma0 * std::exp(-std::pow(std::tan(theta), 2) / (2 * m2)) / (2 * m2 * std::pow(std::cos(theta), 4));
    // The value is narrowed to float and written as F7.2, since the comparison is of text, to the
    // last printed digit.
    const std::string db = format_f(static_cast<float>(10.0 * std::log10(sigma)), 7, 2);
    const std::string missing = "   -999.99  -999.99";
    // Eight pairs follow the label: the total, six terms that bare soil does not have, and the
    // direct ground term, which therefore equals the total.
    const std::vector<std::string> expected = {label + "   " + db + "  " + db + repeat(missing, 6) + "   " +
                                               db + "  " + db};
    EXPECT_EQ(record("forest_sigma_like.out"), expected);
}

TEST_F(BareSoilRecords, CrossPolarisedAndPhaseRecords) {
    const auto cross = record("forest_sigma_cross.out");
    ASSERT_EQ(cross.size(), 1u);
    EXPECT_TRUE(matches_layout(cross[0], "A11 8*(3X F7.2 2X F7.2)")) << cross[0];
    // A pair takes 3 + 7 + 2 + 7 = 19 columns. Skipping the label and one pair passes over the
    // total, and six pairs stop short of the direct ground term.
    EXPECT_EQ(cross[0].substr(11 + 19, 6 * 19), repeat("   -999.99  -999.99", 6));

    const auto terms = record("forest_phase_terms.out");
    ASSERT_EQ(terms.size(), 1u);
    EXPECT_TRUE(matches_layout(terms[0], "A11 8*(3X 3*(F6.1 1X))")) << terms[0];

    // One group of 3X 3*(F6.1 1X), which is 3 + 3 * 7 = 24 columns.
    const std::string zero_triple = "      0.0    0.0    0.0 ";
    EXPECT_EQ(record("forest_phase_crown.out"), std::vector<std::string>{label + repeat(zero_triple, 6)});
    const auto trunk = record("forest_phase_trunk.out");
    ASSERT_EQ(trunk.size(), 1u);
    EXPECT_TRUE(matches_layout(trunk[0], "A11 6*(3X 3*(F6.1 1X))")) << trunk[0];
    // The first two triples belong to the ground, so the comparison starts after 11 + 48 columns
    // and covers the four trunk triples.
    EXPECT_EQ(trunk[0].substr(11 + 2 * 24), repeat(zero_triple, 4));  // no trunks
}

// An empty layer attenuates nothing: each transmissivity is 1 and each transmissivity matrix is
// the identity.
TEST_F(BareSoilRecords, TransmissivitiesOfEmptyLayersAreOne) {
    const std::string one = " 0.1000E+01";
    EXPECT_EQ(record("forest_trans.out"),
              std::vector<std::string>{label + repeat("   " + one + " " + one, 6)});
    const std::string zero = " 0.0000E+00";
    // Builds row r of a 4 by 4 identity matrix, with a blank between elements but none before the
    // first.
    auto identity_row = [&](int r) {
        std::string row;
        for (int c = 1; c <= 4; ++c) row += (c > 1 ? " " : "") + (c == r ? one : zero);
        return row;
    };
    std::vector<std::string> expected;
    for (int r = 1; r <= 4; ++r)
        expected.push_back((r == 1 ? label : blank_label) + repeat("   " + identity_row(r), 3));
    // `record` returns the lines up to the end of the file, so the empty line that closes the
    // record has to be expected too.
    expected.push_back("");
    EXPECT_EQ(record("forest_trans_mats.out"), expected);
}

TEST_F(BareSoilRecords, MatrixFilesOfEmptyLayers) {
    const std::string zero = " 0.0000E+00";
    const std::string zero_group = "  " + zero + " " + zero + " " + zero + " " + zero;
    std::vector<std::string> phase;
    // Five matrices stand side by side, so one text line holds the same row of each, and the label
    // appears on row 1 alone.
    for (int r = 1; r <= 4; ++r) phase.push_back((r == 1 ? label : blank_label) + repeat(zero_group, 5));
    phase.push_back("");
    EXPECT_EQ(record("forest_phase_mats.out"), phase);

    const auto kappa = record("forest_kappa_mats.out");
    ASSERT_EQ(kappa.size(), 5u);
    for (int r = 0; r < 4; ++r) {
        // The extinction values are held to their layout and not to numbers; the labels are
        // compared below.
        EXPECT_TRUE(matches_layout(kappa[r], "A11 4*(3X E11.4 1X E11.4 1X E11.4 1X E11.4)")) << kappa[r];
        EXPECT_EQ(kappa[r].substr(0, 11), r == 0 ? label : blank_label);
    }
    EXPECT_EQ(kappa[4], "");
}

TEST_F(BareSoilRecords, PolarimetricBlocks) {
    // Here a record opens with its own heading line and not with the label, so the search looks
    // for that heading.
    const auto lines = record("polarimetric.out", repeat(" ", 32) + "Total");
    // Two blocks of six lines: a heading, four matrix rows and an empty line.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], repeat(" ", 32) + "Total" + repeat(" ", 38) + "Ground-Crown-Ground" +
                            repeat(" ", 35) + "Crown-Ground" + repeat(" ", 38) + "Ground-Crown");
    EXPECT_EQ(lines[6], repeat(" ", 28) + "Direct Crown" + repeat(" ", 39) + "Trunk-Ground" +
                            repeat(" ", 37) + "Ground-Trunk" + repeat(" ", 38) + "Direct Ground");
    for (int r = 1; r <= 4; ++r) {
        EXPECT_TRUE(matches_layout(lines[r], "A11 4*(4*(E11.4 1X) 2X)")) << lines[r];
        EXPECT_TRUE(matches_layout(lines[6 + r], "11X 4*(4*(E11.4 1X) 2X)")) << lines[6 + r];
        // The total equals the direct ground term, the last matrix of the second block.
        EXPECT_EQ(lines[r].substr(11, 48), lines[6 + r].substr(11 + 3 * 50, 48));
    }
    EXPECT_EQ(lines[1].substr(0, 11), label);
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[11], "");
}

TEST_F(BareSoilRecords, SecondStageDataHoldsTheSpecularMatrixAndEmptyMMatrices) {
    const auto lines = record("tarven2.data");
    ASSERT_EQ(lines.size(), 5u);
    const std::string zero = " 0.0000E+00";
    for (int r = 0; r < 4; ++r) {
        EXPECT_TRUE(matches_layout(lines[r], "A11 2*(3X E11.4 1X E11.4 1X E11.4 1X E11.4)")) << lines[r];
        // The first group is 3 + 4 * 11 + 3 = 50 columns wide. What follows it is the M matrix,
        // zero because there is no canopy.
        EXPECT_EQ(lines[r].substr(11 + 50), "   " + zero + " " + zero + " " + zero + " " + zero);
    }
    EXPECT_EQ(lines[4], "");
}

}  // namespace
}  // namespace tarven
