#pragma once
// Quantity lines (start, stop, step, table code) and the parameter value table.
#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "input/deck_file.hpp"
#include "input/registry_ops.hpp"
#include "records/registry.hpp"

namespace tarven {

// The columns of one quantity line.
struct QuantityLayout {
    RealField start;
    RealField stop;
    RealField step;
    int code_first;
    int code_last;
};

struct QuantityLine {
    float start = 0.0f;
    float stop = 0.0f;
    float step = 0.0f;
    int code = 0;
    int variable = 0;    // the swept variable it describes
    ValueSource source;  // the line and the columns of start and stop (no table line)
    QuantityLayout layout{};
    // The name of one of its fields: "start", "stop", "step" or "table code".
    FieldName field(const char* part) const;
};

// Reads the quantity line of swept variable `variable`.
QuantityLine read_quantity(const DeckLine& line, const QuantityLayout& layout, int variable);

// The table switch of a quantity line's code: 0 false, 1 true, anything else error 15, with a
// line naming the field.
bool table_switch(const QuantityLine& q);

// The number of values of a range line by loop(), with a line naming the fields when a zero
// step cannot reach STOP (error 20).
int range_count(const QuantityLine& q);

// One block of the parameter value table.
struct TableBlock {
    int count = 0;
    int first_line = 0;  // the line of parameter_value_table.input that holds value 1
    int decimals = 0;    // the most decimals a value is written with
    std::array<float, max_table_values> values{};
};

inline constexpr const char* value_table_file = "parameter_value_table.input";
inline constexpr RealField value_table_field{19, 27, 4};  // the field of a value on its line

// parameter_value_table.input: opened at the first block requested and read block after
// block, in the order the readers request them.
class ValueTable {
public:
    explicit ValueTable(DeckDirectory& deck) : deck_(deck) {}
    // The next block, for the quantity line `q` whose table code is 1.
    TableBlock read_table(const QuantityLine& q);
    void close() { file_.reset(); }

private:
    [[noreturn]] void no_block_for(const QuantityLine& q) const;

    DeckDirectory& deck_;
    std::unique_ptr<DeckFile> file_;
};

// The standard processing of one quantity whose table switch is already converted into
// g.tabled(e): a table element takes its values from the next value-table block, a range
// element counts its values with loop().
template <std::size_t N>
void process_quantity(const QuantityLine& q, Group<N>& g, int e, ValueTable& values) {
    g.start(e) = q.start;
    g.delta(e) = q.step;
    g.source(e) = q.source;
    if (g.tabled(e)) {
        const TableBlock block = values.read_table(q);
        g.source(e).table_line = block.first_line;
        g.source(e).decimals = block.decimals;
        for (int row = 1; row <= block.count; ++row) {
            g.table(row, e) = block.values[static_cast<std::size_t>(row - 1)];
        }
        g.count(e) = block.count;
        g.value(e) = g.table(1, e);
        g.start(e) = g.table(1, e);
    } else {
        g.count(e) = range_count(q);
        g.value(e) = q.start;
    }
}

// A group element together with the line that describes it.
struct GroupQuantity {
    int element;
    QuantityLine line;
};

// Converts the table codes of a group's quantities and then processes them, both in the
// order given.
template <std::size_t N>
void convert_and_process(const std::vector<GroupQuantity>& quantities, Group<N>& g, ValueTable& values) {
    for (const auto& q : quantities) g.tabled(q.element) = table_switch(q.line);
    for (const auto& q : quantities) process_quantity(q.line, g, q.element, values);
}

}  // namespace tarven
