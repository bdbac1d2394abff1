// The table code of every quantity line of the deck: a code of 1 in the line's code columns
// makes exactly that quantity take its values from the parameter value table, a code of 2
// is error 15. The columns outside the four fields of the line under test hold digits, which
// the reader must ignore, so a code read one column off shows.
#include "input/readers.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "common/stop.hpp"
#include "support/deck.hpp"

namespace tarven {
namespace {

using testing::Deck;

// One quantity line: its file and line, the columns of start, stop and step, the columns
// of its table code, and the group element it fills.
struct CodedLine {
    const char* file;
    int line;
    int start_first, start_last, stop_first, stop_last, step_first, step_last;
    int code_first, code_last;
    const char* group;
    int element;
};

constexpr const char* trunk_file = "trunk_and_gross_canopy.input";

const std::vector<CodedLine> coded_lines = [] {
    std::vector<CodedLine> lines = {
        {"sensor.input", 14, 17, 21, 43, 47, 67, 71, 80, 80, "sensor", 2},  // frequency
        {"sensor.input", 21, 17, 21, 43, 47, 67, 71, 80, 80, "sensor", 1},  // look angle
        {"environment.input", 14, 17, 21, 43, 47, 67, 71, 80, 80, "environ", 1},
        {"environment.input", 21, 17, 21, 43, 47, 67, 71, 80, 80, "environ", 2},
        {"environment.input", 28, 17, 21, 43, 47, 67, 71, 80, 80, "environ", 3},
        {"ground.input", 23, 18, 23, 43, 48, 68, 73, 81, 81, "soil", 1},
        {"ground.input", 30, 18, 24, 43, 49, 68, 73, 80, 81, "surface", 1},
        {"ground.input", 37, 18, 25, 43, 50, 68, 75, 80, 81, "surface", 2},
        {"ground.input", 60, 18, 22, 43, 47, 68, 72, 80, 80, "water", 1},
        {"ground.input", 69, 18, 23, 43, 48, 68, 73, 81, 81, "snow", 1},
        {trunk_file, 15, 18, 23, 43, 48, 68, 73, 81, 81, "trunk", 1},
        {trunk_file, 22, 17, 22, 42, 47, 67, 72, 81, 81, "trunk", 2},
        {trunk_file, 29, 18, 23, 43, 48, 68, 73, 81, 81, "canopy", 1},
        {trunk_file, 36, 18, 24, 43, 49, 68, 74, 81, 81, "canopy", 2},
        {trunk_file, 43, 18, 23, 43, 48, 68, 73, 81, 81, "trunk", 3},
        {trunk_file, 50, 18, 23, 43, 48, 68, 73, 81, 81, "canopy", 3},
        {trunk_file, 57, 18, 23, 43, 48, 68, 73, 81, 81, "trunk_sig", 1},
        {trunk_file, 64, 18, 23, 43, 48, 68, 73, 81, 81, "trunk_sig", 2},
        {"leaf.input", 14, 18, 23, 43, 48, 68, 73, 81, 81, "leaf", 1},
        {"leaf.input", 21, 17, 22, 42, 47, 67, 72, 81, 81, "leaf", 2},
        {"leaf.input", 28, 18, 22, 43, 47, 68, 71, 81, 81, "leaf", 5},
        {"leaf.input", 35, 18, 23, 43, 48, 68, 73, 81, 81, "leaf", 4},
        {"leaf.input", 42, 18, 24, 43, 49, 68, 74, 80, 80, "leaf", 3},
        {"needle.input", 14, 18, 23, 43, 48, 68, 73, 81, 81, "ndl", 1},
        {"needle.input", 21, 17, 22, 42, 47, 67, 72, 81, 81, "ndl", 2},
        {"needle.input", 28, 17, 23, 42, 48, 67, 73, 81, 81, "ndl", 5},
        {"needle.input", 35, 18, 22, 43, 47, 68, 71, 81, 81, "ndl", 4},
        {"needle.input", 42, 18, 25, 43, 50, 68, 75, 81, 81, "ndl", 3},
    };
    // The six branch files share one layout.
    const std::pair<const char*, const char*> branches[] = {
        {"branch_primary.input", "br1"}, {"branch_secondary.input", "br2"}, {"branch_3rd.input", "br3"},
        {"branch_4th.input", "br4"},     {"branch_5th.input", "br5"},       {"branch_6th.input", "br6"}};
    for (const auto& [file, group] : branches) {
        lines.push_back({file, 15, 18, 23, 43, 48, 68, 73, 81, 81, group, 1});
        lines.push_back({file, 22, 17, 22, 42, 47, 67, 72, 81, 81, group, 2});
        lines.push_back({file, 29, 18, 22, 43, 47, 68, 72, 81, 81, group, 5});
        lines.push_back({file, 36, 18, 23, 43, 48, 68, 73, 81, 81, group, 4});
        lines.push_back({file, 43, 18, 25, 43, 50, 68, 75, 81, 81, group, 3});
    }
    return lines;
}();

// Calls f(name, group) for every group of the registry.
template <class R, class F>
void for_each_group(R& reg, F&& f) {
    f("sensor", reg.sensor);
    f("environ", reg.environ);
    f("soil", reg.soil);
    f("surface", reg.surface);
    f("water", reg.water);
    f("snow", reg.snow);
    f("trunk", reg.trunk);
    f("canopy", reg.canopy);
    f("trunk_sig", reg.trunk_sig);
    f("leaf", reg.leaf);
    f("ndl", reg.ndl);
    f("br1", reg.br1);
    f("br2", reg.br2);
    f("br3", reg.br3);
    f("br4", reg.br4);
    f("br5", reg.br5);
    f("br6", reg.br6);
}

std::string element_name(const std::string& group, int e) { return group + " " + std::to_string(e); }

// The table switch of every group element, by name.
std::map<std::string, bool> table_switches(const Registry& reg) {
    std::map<std::string, bool> switches;
    for_each_group(reg, [&](const char* name, const auto& g) {
        for (int e = 1; e <= static_cast<int>(g.elements); ++e) switches[element_name(name, e)] = g.tabled(e);
    });
    return switches;
}

struct ElementState {
    float value = 0, start = 0, last_table_value = 0;
    int count = 0;
};

ElementState element_state(const Registry& reg, const std::string& group, int e) {
    ElementState s;
    for_each_group(reg, [&](const char* name, const auto& g) {
        if (group != name) return;
        s = {g.value(e), g.start(e), g.table(3, e), g.count(e)};
    });
    return s;
}

// Every constituent present and a snow layer, so that every quantity line is read; every
// code 0.
Deck full_stand() {
    Deck deck = Deck::bare_soil();
    for (int k = constituent::trunk; k <= constituent::needle; ++k) deck.with_constituent(k);
    deck.file("ground.input").put(14, 48, 48, "1");
    deck.file("dielectric_snow_table.input")
        .put(9, 34, 35, "1")
        .put(11, 20, 26, "1.5")
        .put(11, 32, 38, "0.01");
    return deck;
}

// Rewrites `line` of `deck` with blank start, stop and step fields, `code` right-aligned in
// the code columns, and a digit in every other column up to 83 (column 84 of a density line is
// its unit code).
void set_code(Deck& deck, const CodedLine& c, const std::string& code) {
    testing::TextFile& file = deck.file(c.file);
    file.set_line(c.line, std::string(83, '7'));
    file.put(c.line, c.start_first, c.start_last, "")
        .put(c.line, c.stop_first, c.stop_last, "")
        .put(c.line, c.step_first, c.step_last, "")
        .put(c.line, c.code_first, c.code_last, code);
}

class TableCodes : public ::testing::Test {
protected:
    std::unique_ptr<Records> records;

    void read(const Deck& deck) {
        records = std::make_unique<Records>();
        read_input(deck.write(testing::scratch_dir("TableCodes")), *records);
    }
    // The stop that reading the deck ends with; a stop with no code when it reads through.
    Stop read_stop(const Deck& deck) {
        try {
            read(deck);
        } catch (const Stop& stop) {
            return stop;
        }
        return {};
    }
};

TEST_F(TableCodes, CodeOneTablesExactlyThatQuantity) {
    const Deck plain = full_stand();
    read(plain);
    for (const auto& [name, tabled] : table_switches(records->registry)) EXPECT_FALSE(tabled) << name;

    for (const CodedLine& c : coded_lines) {
        const std::string where = std::string(c.file) + " line " + std::to_string(c.line);
        Deck deck = plain;
        set_code(deck, c, "1");
        deck.value_block({"12.5", "25.0", "37.5"});
        try {
            read(deck);
        } catch (const Stop& stop) {
            ADD_FAILURE() << where << ": stopped with error " << stop.error_code << " " << stop.diagnostic;
            continue;
        }
        const std::string tabled_element = element_name(c.group, c.element);
        for (const auto& [name, tabled] : table_switches(records->registry)) {
            EXPECT_EQ(tabled, name == tabled_element) << where << ": table switch of " << name;
        }
        const ElementState s = element_state(records->registry, c.group, c.element);
        EXPECT_EQ(s.count, 3) << where;
        EXPECT_EQ(s.value, 12.5f) << where;
        EXPECT_EQ(s.start, 12.5f) << where;
        EXPECT_EQ(s.last_table_value, 37.5f) << where;
    }
}

// A code of 2 is error 15; so is 10 in a two-column code, where both columns count.
TEST_F(TableCodes, CodeTwoIsError15) {
    for (const CodedLine& c : coded_lines) {
        std::vector<std::string> codes = {"2"};
        if (c.code_last > c.code_first) codes.push_back("10");
        for (const std::string& code : codes) {
            Deck deck = full_stand();
            set_code(deck, c, code);
            EXPECT_EQ(read_stop(deck).error_code, 15) << c.file << " line " << c.line << ", code " << code;
        }
    }
}

// Sand and clay share one texture switch: code 1 on either line ends the run with a console
// line, since texture tables are not supported; any other code is a range.
TEST_F(TableCodes, SoilTextureCodes) {
    const CodedLine texture[] = {
        {"ground.input", 46, 18, 23, 43, 48, 68, 73, 80, 80, "soil", 2},
        {"ground.input", 51, 18, 23, 43, 48, 68, 73, 80, 80, "soil", 3},
    };
    for (const CodedLine& c : texture) {
        Deck deck = full_stand();
        set_code(deck, c, "1");
        const Stop stop = read_stop(deck);
        EXPECT_EQ(stop.console_line, " NOT YET SET UP TO READ SOIL TEXTURE VECTOR") << c.line;
        EXPECT_EQ(stop.error_code, 0) << c.line;

        deck = full_stand();
        set_code(deck, c, "2");
        try {
            read(deck);
        } catch (const Stop& stop) {
            ADD_FAILURE() << c.line << ": stopped with error " << stop.error_code << " " << stop.console_line;
            continue;
        }
        EXPECT_FALSE(records->registry.soil.tabled(c.element)) << c.line;
        EXPECT_EQ(records->registry.soil.count(c.element), 1) << c.line;
    }
}

}  // namespace
}  // namespace tarven
