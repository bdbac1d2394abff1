// The values of the swept inputs through the binary: as the --check sweep plan lists them and as
// results.csv and layers.csv write them, the decimals the deck means.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

// Six values, 0.10 to 0.35 in steps of 0.05, on level 1. The plan case and the CSV test share this
// range, so changing it means changing the expected values of both.
void soil_moisture_range(Deck& d) {
    d.quantity("ground.input", 23, cols::moisture, "0.10", "0.35", "0.05", 0).level(3, 1);
}

// Empty fields between separators are kept, but getline yields none after a final separator:
// "a,,b" gives three fields and "a,b," only two. Quotes have no special meaning.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

// The column `name` of a CSV file with CRLF line ends, one entry per row.
std::vector<std::string> csv_column(const std::filesystem::path& file, const std::string& name) {
    std::vector<std::string> lines = testing::read_lines(file);
    // front() below needs at least one line. An empty result then fails the caller's comparison.
    if (lines.empty()) return {};
    for (std::string& line : lines) {
        // Without this the last header name would end in a carriage return and never match `name`.
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    const std::vector<std::string> header = split(lines.front(), ',');
    std::size_t column = 0;
    while (column < header.size() && header[column] != name) ++column;
    if (column == header.size()) return {};
    std::vector<std::string> values;
    // Starts at 1 to skip the header. at() throws if a row has too few fields, which includes a
    // row whose wanted last field is empty, as split drops it.
    for (std::size_t n = 1; n < lines.size(); ++n) values.push_back(split(lines[n], ',').at(column));
    return values;
}

// One sweep set up on the bare soil deck, with the exact text it must produce, indentation and
// line ends included.
struct PlanCase {
    const char* name;
    std::function<void(Deck&)> change;
    std::string lines;  // the plan's lines of its levels
};

// The long range has 49.5 / 0.5 + 1 = 100 values, of which the plan shows the first five and the
// last five around the dots.
const PlanCase plan_cases[] = {
    {"a range", soil_moisture_range,
     "  level 1: soil moisture (variable 3, cm3/cm3): 0.10 0.15 0.20 0.25 0.30 0.35\n"},
    {"a long range, shortened in the middle",
     [](Deck& d) { d.quantity("sensor.input", 21, cols::sensor, "0.0", "49.5", "0.5", 0).level(1, 1); },
     "  level 1: look angle (variable 1, degrees): 0.0 0.5 1.0 1.5 2.0 ... 47.5 48.0 48.5 49.0 49.5 (100 "
     "values)\n"},
    {"values from the value table, with the decimals the most precise one needs",
     [](Deck& d) {
         // The range is all zeros because the values come from the block. 1.25 needs two decimals,
         // so 5.3 is listed as 5.30.
         d.quantity("sensor.input", 14, cols::sensor, "0.00", "0.00", "0.00", 1)
             .value_block({"1.25", "5.3", "9.6"});
         d.level(2, 1);
     },
     "  level 1: frequency (variable 2, GHz): 1.25 5.30 9.60\n"},
    {"two quantities stepped together, then an outer level",
     [](Deck& d) {
         // Sharing level 1 makes the two quantities advance together, so their ranges must be
         // equally long: 1.0, 1.5, 2.0 beside 5, 10, 15.
         d.quantity("ground.input", 30, cols::rms_height, "1.0", "2.0", "0.5", 0).level(4, 1);
         d.quantity("ground.input", 37, cols::correlation, "5.0", "15.0", "5.0", 0).level(5, 1);
         d.quantity("sensor.input", 21, cols::sensor, "20.00", "40.00", "20.00", 0).level(1, 2);
     },
     "  level 1: 3 values each, stepped together:\n"
     "    rms height (variable 4, cm): 1.0 1.5 2.0\n"
     "    corr. length (variable 5, cm): 5 10 15\n"
     "  level 2: look angle (variable 1, degrees): 20 40\n"},
    {"the rows of a permittivity table",
     [](Deck& d) {
         d.file("ground.input").put(14, 48, 48, "1");
         d.quantity("ground.input", 69, cols::snow, "0.3", "0.3", "0.0", 0);
         testing::TextFile& table = d.file("dielectric_snow_table.input");
         table.put(9, 34, 35, "3");
         const char* rows[][2] = {{"1.6", "0.005"}, {"1.8", "0.01"}, {"2.05", "0.02"}};
         for (int row = 1; row <= 3; ++row) {
             table.put(10 + row, 20, 26, rows[row - 1][0]).put(10 + row, 32, 38, rows[row - 1][1]);
         }
         // Variable 61 steps through the table rows. Only the real parts appear in the plan, and
         // 2.05 sets two decimals for all three.
         d.level(61, 1);
     },
     "  level 1: snow permitt. (variable 61, permittivity real part from dielectric_snow_table.input): "
     "1.60 1.80 2.05\n"},
};

TEST(SweptInputs, ThePlanListsEveryValueOfEveryLevel) {
    for (const PlanCase& c : plan_cases) {
        SCOPED_TRACE(c.name);
        Deck deck = Deck::bare_soil();
        c.change(deck);
        // The index keeps the directory name short and unique. It relies on c being a reference
        // into plan_cases; a copy would have an unrelated address.
        const auto root =
            testing::scratch_dir(std::string("SweptInputs_plan_") + std::to_string(&c - plan_cases));
        const auto run = testing::run_tarven(deck.write(root), "", "--check");
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string heading = "Sweep plan (innermost level first):\n";
        // Heading, levels and the start of the next line are searched for as one string, so an
        // extra or missing level line fails.
        EXPECT_NE(run.out.find(heading + c.lines + "Combinations: "), std::string::npos) << run.out;
    }
}

// 0.10 to 0.35 by 0.05: the sweep's sixth value is the float above 0.35, yet both files hold the
// 0.35 the deck means, so that a reader selecting soil_moisture == 0.35 finds its rows.
TEST(SweptInputs, TheCsvFilesHoldTheDecimalsTheDeckMeans) {
    Deck deck = Deck::bare_soil();
    soil_moisture_range(deck);
    const auto root = testing::scratch_dir("SweptInputs_csv");
    const auto run = testing::run_tarven(deck.write(root), "", "--quiet");
    ASSERT_EQ(run.status, 0) << run.err;
    // The CSV files drop trailing zeros, unlike the plan, which pads to 0.10 and 0.20.
    const std::vector<std::string> meant = {"0.1", "0.15", "0.2", "0.25", "0.3", "0.35"};
    std::vector<std::string> every_term;
    // results.csv has eight rows for each moisture, one per term, so 6 values become 48 entries in
    // sweep order. layers.csv has one row per value for this deck.
    for (const std::string& v : meant) every_term.insert(every_term.end(), 8, v);
    EXPECT_EQ(csv_column(root / "output_dir" / "results.csv", "soil_moisture"), every_term);
    EXPECT_EQ(csv_column(root / "output_dir" / "layers.csv", "soil_moisture"), meant);
}

}  // namespace
}  // namespace tarven
