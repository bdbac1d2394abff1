// Every field of the per-combination records of polarimetric.out and tarven2.data: the
// records are filled with distinct values (the leading digit names the matrix or the part of
// a complex value, the next digits its row and column), the writer writes one combination,
// and each printed E11.4 field is read back and compared with the element that the record
// layout puts at its position.
#include "output/write_data.hpp"

#include "common/stop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <regex>

#include "support/deck.hpp"

namespace tarven {
namespace {

const std::string label = " 37.500    ";  // the look angle, F6.3, as the family label
const std::string no_label(11, ' ');

// A value whose digits are `lead`, i, j (and k), scaled by a power of ten and signed by the
// indices, so that a field printed in the wrong place, with the wrong sign or the wrong
// exponent shows.
float tagged(int lead, int i, int j, int k = 0) {
    const double digits = k == 0 ? lead + i / 10.0 + j / 100.0 : lead + i / 10.0 + j / 100.0 + k / 1000.0;
    const int exponent = (lead + i + 2 * j + k) % 7 - 3;
    const double sign = (lead + i + j + k) % 2 == 0 ? 1.0 : -1.0;
    return static_cast<float>(sign * digits * std::pow(10.0, exponent));
}

// The expected shape of one output line, segment by segment: text, blanks and E11.4 fields
// holding a given value.
class ExpectedLine {
public:
    ExpectedLine& text(const std::string& t) {
        segments_.push_back({t, false, 0.0f, ""});
        return *this;
    }
    ExpectedLine& x(int n) { return text(std::string(static_cast<std::size_t>(n), ' ')); }
    ExpectedLine& e11_4(float value, std::string what) {
        segments_.push_back({"", true, value, std::move(what)});
        return *this;
    }

    // Walks `line` left to right against the segments.
    void check(const std::string& line, const std::string& where) const {
        static const std::regex e11_4_form(R"( *-?0?\.[1-9][0-9]{3}E[+-][0-9]{2})");
        std::size_t at = 0;
        for (const Segment& s : segments_) {
            const std::size_t width = s.field ? 11 : s.text.size();
            const std::string got = at < line.size() ? line.substr(at, width) : "";
            const std::string column =
                where + ", columns " + std::to_string(at + 1) + "-" + std::to_string(at + width);
            if (!s.field) {
                EXPECT_EQ(got, s.text) << column;
            } else if (got.size() != 11 || !std::regex_match(got, e11_4_form)) {
                ADD_FAILURE() << column << ": \"" << got << "\" is no E11.4 field (" << s.what << ")";
            } else {
                const double printed = std::strtod(got.c_str(), nullptr);
                EXPECT_NEAR(printed, s.value, 1e-4 * std::fabs(s.value))
                    << column << ": \"" << got << "\" should hold " << s.what;
            }
            at += width;
        }
        EXPECT_EQ(line.size(), at) << where << ": line length";
    }

private:
    struct Segment {
        std::string text;
        bool field;
        float value;
        std::string what;
    };
    std::vector<Segment> segments_;
};

std::string name(const std::string& record, int a, int b, int c) {
    return record + "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")";
}

class RecordFields : public ::testing::Test {
protected:
    std::unique_ptr<Records> records = std::make_unique<Records>();

    RecordFields() {
        Records& r = *records;
        r.config.l_files(1) = true;  // polarimetric.out
        r.config.l_files(2) = true;  // forest_phase_mats.out
        r.config.l_surface_type(surface::soil) = true;
        r.config.surface_mod = 1;
        r.registry.sensor.value(1) = 37.5f;
        r.registry.sensor.value(2) = 5.0f;
        for (int m = 1; m <= 8; ++m) {
            for (int i = 1; i <= 4; ++i) {
                for (int j = 1; j <= 4; ++j) r.solution.stokes_mats(m)(i, j) = tagged(m, i, j);
            }
        }
        // Crown totals of the four pairs (slot 1 written, slot 4 not) and the trunk matrices.
        for (int pair = 1; pair <= 4; ++pair) {
            for (int i = 1; i <= 4; ++i) {
                for (int j = 1; j <= 4; ++j) {
                    r.crown.crown_phase(pair, crown_slot::total)(i, j) = tagged(pair, i, j, 1);
                    r.crown.crown_phase(pair, crown_slot::br1)(i, j) = tagged(pair, i, j, 9);
                    r.trunk.trunk_phase(pair)(i, j) = tagged(pair + 4, i, j);
                }
            }
        }
        // Matrix 4 three times matrix 3, so that their mean (twice matrix 3) prints exactly.
        r.trunk.trunk_phase(4) = PhaseMatrix(scaled(r.trunk.trunk_phase(3), 3.0f));
        // Ground matrices 1 (written) and 2 (not written).
        for (int d = 1; d <= 2; ++d) {
            for (int i = 1; i <= 4; ++i) {
                for (int j = 1; j <= 4; ++j) {
                    (d == 1 ? r.ground.r_ground_mats.specular : r.ground.r_ground_mats.backscatter)(i, j) =
                        tagged(d, i, j);
                }
            }
        }
        // M matrices of both directions; only direction 1 is written. Real parts lead with 3
        // (crown) or 5 (trunk), imaginary parts with 4 or 6.
        for (int d = 1; d <= 2; ++d) {
            for (int i = 1; i <= 2; ++i) {
                for (int j = 1; j <= 2; ++j) {
                    r.crown.layer.mmats(d)(i, j) = cfloat(tagged(3, d, i, j), tagged(4, d, i, j));
                    r.trunk.layer.mmats(d)(i, j) = cfloat(tagged(5, d, i, j), tagged(6, d, i, j));
                }
            }
        }
    }

    // Writes one combination and returns the lines of `file`.
    std::vector<std::string> write_one_combination(const std::string& file) {
        const auto output =
            testing::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name()) /
            "output_dir";
        std::filesystem::create_directories(output);
        OutputWriter writer(output);
        bool new_family = true;
        writer.write_combination(new_family, *records, 1);
        writer.finish();
        return testing::read_lines(output / file);
    }

    // The last `count` lines: the record of the only combination.
    static std::vector<std::string> tail(const std::vector<std::string>& lines, std::size_t count) {
        if (lines.size() < count) {
            ADD_FAILURE() << "only " << lines.size() << " lines";
            return std::vector<std::string>(count);
        }
        return {lines.end() - static_cast<long>(count), lines.end()};
    }
};

TEST_F(RecordFields, SecondStageDataHoldsSpecularMatrixThenRealAndImaginaryPartsOfTheUpwardMMatrices) {
    const auto lines = tail(write_one_combination("tarven2.data"), 5);
    const Records& r = *records;
    for (int row = 1; row <= 4; ++row) {
        ExpectedLine line;
        line.text(row == 1 ? label : no_label).x(3);
        for (int c = 1; c <= 4; ++c) {
            if (c > 1) line.x(1);
            line.e11_4(r.ground.r_ground_mats.specular(row, c), name("r_ground_mats", row, c, 1));
        }
        // Lines 1 and 2: rows of the crown's upward M matrix; 3 and 4: the trunk layer's.
        const bool crown = row <= 2;
        const CMat2& m = crown ? r.crown.layer.mmats(1) : r.trunk.layer.mmats(1);
        const std::string record = crown ? "mmats" : "mmats_tr";
        const int i = crown ? row : row - 2;
        line.x(3);
        for (int j = 1; j <= 2; ++j) {
            if (j > 1) line.x(1);
            line.e11_4(m(i, j).real(), "real part of " + name(record, i, j, 1)).x(1);
            line.e11_4(m(i, j).imag(), "imaginary part of " + name(record, i, j, 1));
        }
        line.check(lines[static_cast<std::size_t>(row - 1)],
                   "tarven2.data record line " + std::to_string(row));
    }
    EXPECT_EQ(lines[4], "");
}

TEST_F(RecordFields, PolarimetricRecordHoldsTheRowsOfEveryStokesMatrix) {
    const auto lines = tail(write_one_combination("polarimetric.out"), 12);
    auto blanks = [](int n) { return std::string(static_cast<std::size_t>(n), ' '); };
    EXPECT_EQ(lines[0], blanks(32) + "Total" + blanks(38) + "Ground-Crown-Ground" + blanks(35) +
                            "Crown-Ground" + blanks(38) + "Ground-Crown");
    EXPECT_EQ(lines[6], blanks(28) + "Direct Crown" + blanks(39) + "Trunk-Ground" + blanks(37) +
                            "Ground-Trunk" + blanks(38) + "Direct Ground");
    for (int block = 0; block < 2; ++block) {
        for (int row = 1; row <= 4; ++row) {
            ExpectedLine line;
            line.text(block == 0 && row == 1 ? label : no_label);
            for (int m = 4 * block + 1; m <= 4 * block + 4; ++m) {
                for (int c = 1; c <= 4; ++c) {
                    line.e11_4(records->solution.stokes_mats(m)(row, c), name("stokes_mats", row, c, m)).x(1);
                }
                line.x(2);
            }
            line.check(
                lines[static_cast<std::size_t>(6 * block + row)],
                "polarimetric.out block " + std::to_string(block + 1) + " line " + std::to_string(row));
        }
        EXPECT_EQ(lines[static_cast<std::size_t>(6 * block + 5)], "");
    }
}

TEST_F(RecordFields, PhaseMatricesRecordHoldsTheCrownTotalsAndTheMeanTrunkMatrix) {
    const auto lines = tail(write_one_combination("forest_phase_mats.out"), 5);
    const Records& r = *records;
    for (int row = 1; row <= 4; ++row) {
        ExpectedLine line;
        line.text(row == 1 ? label : no_label);
        for (int pair = 1; pair <= 4; ++pair) {
            line.x(2);
            for (int c = 1; c <= 4; ++c) {
                if (c > 1) line.x(1);
                line.e11_4(r.crown.crown_phase(pair, crown_slot::total)(row, c),
                           name("crown_phase total", row, c, pair));
            }
        }
        // The mean of the upward and downward trunk matrices per unit volume.
        line.x(2);
        for (int c = 1; c <= 4; ++c) {
            if (c > 1) line.x(1);
            const double mean =
                0.5 * (static_cast<double>(r.trunk.trunk_phase(3)(row, c)) + r.trunk.trunk_phase(4)(row, c));
            line.e11_4(static_cast<float>(mean), "mean trunk_phase row " + std::to_string(row));
        }
        line.check(lines[static_cast<std::size_t>(row - 1)],
                   "forest_phase_mats.out line " + std::to_string(row));
    }
    EXPECT_EQ(lines[4], "");
}

// A record value that is not finite stops the run with the file, the combination, the place
// in the record and the column heading, and nothing of the combination is written.
TEST_F(RecordFields, ValueThatIsNotFiniteStopsBeforeTheCombinationIsWritten) {
    const auto output = testing::scratch_dir("RecordFields_non_finite") / "output_dir";
    std::filesystem::create_directories(output);
    records->output.sigma_0.term_db(3)(2, 2) = std::nanf("");
    OutputWriter writer(output);
    try {
        writer.write_combination(true, *records, 7);
        ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.status, 1);
        EXPECT_EQ(
            stop.diagnostic,
            "tarven: " + (output / "forest_sigma_like.out").string() +
                ": combination 7, line 1 of its record, columns 81-87 (Ground-Crown HH): a value that is not "
                "finite; this is a fault of the program, please report it with the deck");
    }
    writer.finish();
    // The header and family block only: no record line of the combination.
    for (const OutputFile& file : output_files) {
        for (const std::string& line : testing::read_lines(output / file.name)) {
            EXPECT_NE(line.rfind(label, 0), 0u) << file.name << ": " << line;
        }
    }
}

}  // namespace
}  // namespace tarven
