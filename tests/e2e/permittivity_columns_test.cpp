// The permittivities of the stand's media in layers.csv: a pair of columns for each medium the
// stand has and none for the others, each value the one its model gives at the combination's
// inputs or the row of the table it walks, on one thread and on three (whose blocks of
// combinations start inside a family, where the permittivities are not recomputed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dielectric/models.hpp"
#include "records/configuration.hpp"
#include "support/deck.hpp"
#include "support/run_binary.hpp"

namespace tarven {
namespace {

using testing::Deck;
namespace cols = testing::columns;

struct Csv {
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
};

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

Csv read_csv(const std::filesystem::path& file) {
    Csv csv;
    for (std::string line : testing::read_lines(file)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields = split(line);
        if (csv.header.empty()) {
            csv.header = std::move(fields);
            continue;
        }
        std::map<std::string, std::string>& row = csv.rows.emplace_back();
        for (std::size_t k = 0; k < fields.size() && k < csv.header.size(); ++k)
            row[csv.header[k]] = fields[k];
    }
    return csv;
}

float number(const std::map<std::string, std::string>& row, const std::string& column) {
    return std::strtof(row.at(column).c_str(), nullptr);
}

// The inputs of the decks below: frequencies 1.25, 2.5 and 3.75 GHz (outside) by look angles 20,
// 30 and 40 degrees (inside), each value exact in binary; every temperature 20 C. The bare-soil
// deck's soil has moisture 0.2, 40 % sand and 20 % clay, its trunks moisture 0.5; leaves come with
// moisture 0.6 and dry density 0.3 g/cm3.
constexpr float temperature = 20.0f;

Deck swept_deck() {
    Deck deck = Deck::bare_soil();
    deck.quantity("sensor.input", 14, cols::sensor, "1.25", "3.75", "1.25", 0).level(2, 2);
    deck.quantity("sensor.input", 21, cols::sensor, "20.00", "40.00", "10.00", 0).level(1, 1);
    return deck;
}

// A permittivity table of these rows (real part, loss), as the deck writes them.
using TableRows = std::vector<std::pair<const char*, const char*>>;
void write_table(Deck& deck, const std::string& file, const TableRows& rows) {
    testing::TextFile& table = deck.file(file);
    table.put(9, 34, 35, std::to_string(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int line = 11 + static_cast<int>(k);
        table.put(line, 20, 26, rows[k].first).put(line, 32, 38, rows[k].second);
    }
}

cfloat table_row(const TableRows& rows, std::size_t k) {
    return {std::strtof(rows[k].first, nullptr), -std::strtof(rows[k].second, nullptr)};
}

const TableRows ground_rows{{"4.250", "0.310"}, {"9.875", "1.120"}, {"15.600", "2.480"}};
// Dry snow written lossless with a sign, as a table may come from a program that prints one: its
// loss column says 0, not -0.
const TableRows snow_rows{{"1.620", "-0.000"}};

// A row of layers.csv: its combination's inputs.
using Row = std::map<std::string, std::string>;
float frequency(const Row& row) { return number(row, "frequency_ghz"); }

struct Medium {
    const char* key;
    std::function<cfloat(const Row&)> eps;  // as the model or the table gives it
};

struct Case {
    const char* name;
    std::function<void(Deck&)> change;
    std::size_t combinations;
    std::vector<Medium> media;  // every medium the stand has, in column order
};

const Case cases[] = {
    {"bare soil",
     [](Deck&) {},
     9,
     {{"soil", [](const Row& r) { return eps_soil(0.2f, 40.0f, 20.0f, frequency(r), temperature); }}}},
    {"an ice surface, which has no permittivity",
     [](Deck& d) { d.file("ground.input").put(14, 25, 25, "3").put(78, 18, 19, "0"); },
     9,
     {}},
    {"the soil from a ground table, walked outermost, under snow",
     [](Deck& d) {
         d.file("configuration.input").put(49, 38, 38, "2");
         write_table(d, "dielectric_ground_table.input", ground_rows);
         d.level(3, 3);
         d.file("ground.input").put(14, 48, 48, "1");
         d.quantity("ground.input", 69, cols::snow, "0.30", "0.30", "0.0", 0);
         write_table(d, "dielectric_snow_table.input", snow_rows);
     },
     27,
     {{"soil",
       [](const Row& r) {
           // Nine combinations of frequency and look angle for each row.
           return table_row(ground_rows, static_cast<std::size_t>(std::stoi(r.at("combination")) - 1) / 9);
       }},
      {"snow", [](const Row&) { return table_row(snow_rows, 0); }}}},
    {"standing water from a ground table, walked outermost: the table gives the water's permittivity",
     [](Deck& d) {
         d.file("ground.input").put(14, 25, 25, "2");
         d.file("configuration.input").put(49, 38, 38, "2");
         write_table(d, "dielectric_ground_table.input", ground_rows);
         d.level(3, 3);
     },
     27,
     {{"water",
       [](const Row& r) {
           return table_row(ground_rows, static_cast<std::size_t>(std::stoi(r.at("combination")) - 1) / 9);
       }}}},
    {"standing water under trunks, branch class 3, leaves of the dry-density model and needles",
     [](Deck& d) {
         d.file("ground.input").put(14, 25, 25, "2");
         d.quantity("ground.input", 60, cols::salinity, "5.0", "5.0", "0.0", 0);
         for (const int k : {constituent::trunk, constituent::br3, constituent::leaf, constituent::needle})
             d.with_constituent(k);
         d.quantity("branch_3rd.input", 15, cols::moisture, "0.45", "0.45", "0.0", 0);
         d.quantity("needle.input", 14, cols::moisture, "0.55", "0.55", "0.0", 0);
         d.file("configuration.input").put(49, 14, 14, "1");
     },
     9,
     {{"water", [](const Row& r) { return eps_water(temperature, 5.0f, frequency(r)); }},
      {"trunk", [](const Row& r) { return epsveg_mg_1(0.5f, temperature, frequency(r)); }},
      {"branch3", [](const Row& r) { return epsveg_mg_1(0.45f, temperature, frequency(r)); }},
      {"leaf", [](const Row& r) { return epsveg_mg_2(0.6f, 0.3f, temperature, frequency(r)); }},
      {"needle", [](const Row& r) { return epsveg_mg_1(0.55f, temperature, frequency(r)); }}}},
};

std::vector<std::string> permittivity_columns(const std::vector<std::string>& header) {
    std::vector<std::string> columns;
    for (const std::string& name : header) {
        if (name.rfind("eps_", 0) == 0) columns.push_back(name);
    }
    return columns;
}

TEST(PermittivityColumns, HoldTheModelOrTableValueOfEveryMediumTheStandHas) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deck deck = swept_deck();
        c.change(deck);
        std::vector<std::string> expected_columns;
        for (const Medium& m : c.media) {
            expected_columns.push_back(std::string("eps_") + m.key + "_real");
            expected_columns.push_back(std::string("eps_") + m.key + "_loss");
        }
        std::string one_thread;
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const auto root = testing::scratch_dir("PermittivityColumns_" + std::to_string(&c - cases) + "_" +
                                                   std::to_string(threads));
            const auto run =
                testing::run_tarven(deck.write(root), "", "--quiet --threads " + std::to_string(threads));
            ASSERT_EQ(run.status, 0) << run.err;
            const auto layers = root / "output_dir" / "layers.csv";
            const Csv csv = read_csv(layers);
            // After every column there was before, the stand's media in order.
            ASSERT_EQ(permittivity_columns(csv.header), expected_columns);
            const auto first = csv.header.end() - static_cast<long>(expected_columns.size());
            EXPECT_EQ(*(first - 1), "biomass_default_dry_density");
            ASSERT_EQ(csv.rows.size(), c.combinations);
            for (const Row& row : csv.rows) {
                for (const Medium& m : c.media) {
                    const cfloat eps = m.eps(row);
                    const std::string at = "combination " + row.at("combination") + ", " + m.key;
                    EXPECT_EQ(number(row, std::string("eps_") + m.key + "_real"), eps.real()) << at;
                    EXPECT_EQ(number(row, std::string("eps_") + m.key + "_loss"), std::fabs(eps.imag()))
                        << at;
                    EXPECT_NE(row.at(std::string("eps_") + m.key + "_loss").front(), '-') << at;
                }
            }
            const std::string text = testing::read_text(layers);
            if (threads == 1) one_thread = text;
            EXPECT_EQ(text, one_thread);
        }
    }
}

}  // namespace
}  // namespace tarven
