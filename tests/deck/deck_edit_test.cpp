#include "deck/deck_edit.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "input/deck_file.hpp"
#include "input/quantity.hpp"
#include "input/quantity_names.hpp"

namespace tarven {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> bundled_decks() {
    std::vector<fs::path> decks;
    for (const fs::path& root : {fs::path(TARVEN_EXAMPLES_DIR), fs::path(TARVEN_FIXTURES_DIR) / "decks"}) {
        for (const auto& entry : fs::directory_iterator(root)) {
            if (entry.is_directory()) decks.push_back(entry.path());
        }
    }
    std::sort(decks.begin(), decks.end());
    return decks;
}

fs::path fresh_dir(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("tarven_deck_edit_test_" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir.parent_path());
    return dir;
}

std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FieldTextCase {
    const char* decimal;
    int width;
    const char* text;  // nullptr: refused
};

TEST(DeckEditFields, RealFieldsAreRightAlignedWithAPointInTheShortestFormThatFits) {
    const FieldTextCase cases[] = {
        {"0.35", 6, "  0.35"},
        {"100", 6, "  100."},  // a whole number keeps its point
        {"0", 4, "  0."},
        {"-12.5", 5, "-12.5"},  // exactly the width
        {"0.35", 3, ".35"},     // the zero before the point dropped to fit
        {"-0.35", 4, "-.35"},
        {"1500000", 7, "  1.5E6"},  // "1500000." does not fit: a mantissa and an exponent
        {"0.00001", 5, "1.E-5"},
        {"123.456", 5, nullptr},  // too many digits for 5 columns
        {"-0.35", 3, nullptr},
        {"1e39", 9, nullptr},  // beyond single precision
    };
    for (const FieldTextCase& c : cases) {
        SCOPED_TRACE(c.decimal);
        const auto text = real_field_text(c.decimal, c.width);
        if (c.text == nullptr) {
            EXPECT_FALSE(text.has_value()) << *text;
            continue;
        }
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
        // The field reads back as the decimal, whatever the implied decimals of its layout.
        for (const int decimals : {0, 2, 4}) {
            float read = 0.0f;
            ASSERT_TRUE(parse_real_field(*text, decimals, read));
            EXPECT_EQ(read, std::strtof(c.decimal, nullptr));
            EXPECT_EQ(field_decimal(*text, decimals), canonical_decimal(c.decimal));
        }
    }
}

TEST(DeckEditFields, FieldDecimalsFollowTheFieldRules) {
    const struct {
        const char* text;
        int decimals;
        std::optional<std::string> decimal;
    } cases[] = {
        {"0.3500", 4, "0.35"}, {"  1050", 2, "10.5"},  {"    05", 2, "0.05"},
        {"      ", 4, "0"},    {" -2500", 4, "-0.25"}, {"-0.00", 2, "0"},
        {"1.5E3", 2, "1500"},  {"15E2", 1, "150"},     {"2x.0", 2, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(field_decimal(c.text, c.decimals), c.decimal) << c.text;
    EXPECT_EQ(integer_field_text(1, 2), " 1");
    EXPECT_EQ(integer_field_text(-12, 3), "-12");
    EXPECT_EQ(integer_field_text(100, 2), std::nullopt);
}

TEST(DeckEdit, AnUntouchedDeckIsWrittenBackByteForByte) {
    for (const fs::path& source : bundled_decks()) {
        SCOPED_TRACE(source.string());
        const EditableDeck deck = EditableDeck::read(source);
        const fs::path out = fresh_dir("untouched") / source.filename();
        deck.write(out);
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(source)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            EXPECT_EQ(file_bytes(out / entry.path().filename()), file_bytes(entry.path())) << entry.path();
        }
        EXPECT_EQ(
            static_cast<std::size_t>(std::distance(fs::directory_iterator(out), fs::directory_iterator())),
            files);
    }
}

// A file beside the deck too large to be a deck file (a results file, say) is neither read nor
// written back: reading it whole could take any amount of memory.
TEST(DeckEdit, AFileTooLargeToBeADeckFileIsLeftOut) {
    const fs::path source = fresh_dir("large_source");
    fs::copy(fs::path(TARVEN_EXAMPLES_DIR) / "bare_soil", source, fs::copy_options::recursive);
    std::ofstream(source / "results.nc").put('x');
    fs::resize_file(source / "results.nc", max_deck_file_bytes + 1);  // sparse: no disk blocks
    const EditableDeck deck = EditableDeck::read(source);
    const fs::path out = fresh_dir("large");
    deck.write(out);
    EXPECT_TRUE(fs::exists(out / "ground.input"));
    EXPECT_FALSE(fs::exists(out / "results.nc"));
}

TEST(DeckEdit, AChangedQuantityRewritesOnlyItsOwnFields) {
    const fs::path source = fs::path(TARVEN_EXAMPLES_DIR) / "bare_soil";
    EditableDeck deck = EditableDeck::read(source);
    const int look_angle = variable_of_key("look_angle");
    QuantityValue range;
    range.kind = QuantityValue::Kind::range;
    range.start = "15";
    range.stop = "45.5";
    range.step = "7.25";
    deck.set_value(look_angle, range);

    // Only the line of the look angle differs, and only in the columns of its START, STOP and STEP.
    const std::string before = file_bytes(source / "sensor.input");
    const std::string& after = deck.files().at("sensor.input");
    ASSERT_EQ(before.size(), after.size());
    int line = 1, column = 1;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            EXPECT_EQ(line, 21);
            EXPECT_TRUE((column >= 17 && column <= 21) || (column >= 43 && column <= 47) ||
                        (column >= 67 && column <= 71))
                << column;
        }
        if (before[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    for (const auto& [name, content] : deck.files()) {
        if (name != "sensor.input") {
            EXPECT_EQ(content, file_bytes(source / name)) << name;
        }
    }
    // Written and read again by the readers of a run: the values set.
    const fs::path out = fresh_dir("changed");
    deck.write(out);
    const EditableDeck again = EditableDeck::read(out);
    const QuantityValue read = again.value(look_angle);
    EXPECT_EQ(read.kind, QuantityValue::Kind::range);
    EXPECT_EQ(read.start, "15");
    EXPECT_EQ(read.stop, "45.5");
    EXPECT_EQ(read.step, "7.25");
    // 15 to 44 in steps of 7.25 ends more than 0.1 step short of 45.5, so 51.25 is added.
    EXPECT_EQ(again.records().registry.sensor.count(1), 6);
}

TEST(DeckEdit, LinesKeepTheirLineEnds) {
    // bare_soil with CRLF line ends and a last line without one.
    const fs::path source = fresh_dir("crlf_source");
    fs::create_directories(source);
    for (const auto& entry : fs::directory_iterator(fs::path(TARVEN_EXAMPLES_DIR) / "bare_soil")) {
        std::string text;
        for (const char c : file_bytes(entry.path()))
            text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        text.resize(text.size() - 2);
        std::ofstream(source / entry.path().filename(), std::ios::binary) << text;
    }
    EditableDeck deck = EditableDeck::read(source);
    QuantityValue table;
    table.kind = QuantityValue::Kind::table;
    table.values = {"0.1", "0.2"};
    deck.set_value(variable_of_key("soil_moisture"), table);  // a block after the last line
    const fs::path out = fresh_dir("crlf");
    deck.write(out);
    for (const auto& [name, content] : deck.files()) {
        SCOPED_TRACE(name);
        for (std::size_t at = content.find('\n'); at != std::string::npos; at = content.find('\n', at + 1)) {
            ASSERT_TRUE(at > 0 && content[at - 1] == '\r') << at;
        }
        if (name != value_table_file && name != "ground.input") {  // the two files the list changes
            EXPECT_EQ(content, file_bytes(source / name));
        }
    }
    EXPECT_EQ(EditableDeck::read(out).value(variable_of_key("soil_moisture")).values,
              (std::vector<std::string>{"0.1", "0.2"}));
}

TEST(DeckEdit, AValueItsColumnsCannotHoldIsRefusedNamingTheQuantityFileAndColumns) {
    EditableDeck deck = EditableDeck::read(fs::path(TARVEN_EXAMPLES_DIR) / "forest_stand");
    const auto files = deck.files();
    QuantityValue single;
    single.start = "123.456";
    try {
        deck.set_value(variable_of_key("look_angle"), single);
        FAIL() << "accepted";
    } catch (const DeckError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "look_angle: 123.456 cannot be written in sensor.input columns 17-21 (line 21, look angle "
                  "start): "
                  "it does not fit in its 5 columns");
    }
    QuantityValue table;
    table.kind = QuantityValue::Kind::table;
    table.values = {"1.25", "123456.789"};
    EXPECT_THROW(deck.set_value(variable_of_key("frequency"), table), DeckError);
    EXPECT_TRUE(deck.files() == files);
}

TEST(DeckEdit, ListsTakeValueBlocksInTheOrderTheReadersTakeThem) {
    for (const char* example : {"forest_stand", "conifer_stand", "broadleaf_c_band"}) {
        SCOPED_TRACE(example);
        EditableDeck deck = EditableDeck::read(fs::path(TARVEN_EXAMPLES_DIR) / example);
        // Every quantity that can be a list, set to one in reverse variable order, each list its own.
        std::vector<int> listed;
        for (int j = variable_count - 1; j >= 1; --j) {
            if (!deck.present(j) || j == 6 || j == 7 || j == variable_of_key("snow_thickness")) continue;
            QuantityValue table;
            table.kind = QuantityValue::Kind::table;
            table.values = {std::to_string(j) + ".5", "0.25", std::to_string(j)};
            deck.set_value(j, table);
            listed.push_back(j);
        }
        const fs::path out = fresh_dir("lists") / example;
        deck.write(out);
        const EditableDeck again = EditableDeck::read(out);
        EXPECT_EQ(again.reading().value_blocks.size(), listed.size());
        for (const int j : listed) {
            const QuantityValue v = again.value(j);
            ASSERT_EQ(v.kind, QuantityValue::Kind::table) << j;
            EXPECT_EQ(v.values,
                      (std::vector<std::string>{std::to_string(j) + ".5", "0.25", std::to_string(j)}))
                << j;
        }
        // And back to single values: the value table keeps its header alone.
        for (const int j : listed) {
            QuantityValue single;
            single.start = "1.5";
            deck.set_value(j, single);
        }
        const std::string& table_text = deck.files().at(value_table_file);
        EXPECT_EQ(std::count(table_text.begin(), table_text.end(), '\n'), 4);
    }
}

}  // namespace
}  // namespace tarven
