/*
 * Turns one quantity line of a deck into numbers and settles where its values come from: a range
 * counted by loop(), or a block of the value table. read_quantity fills a QuantityLine,
 * table_switch judges its code, and then range_count or ValueTable::read_table supplies the count.
 * The table is read in a single forward pass, so the order of the calls alone decides which
 * quantity gets which block. Blocks taken are noted in the deck's reading, from which the message
 * about a missing block is built.
 */
#include "input/quantity.hpp"

#include <algorithm>

#include "common/console.hpp"
#include "common/stop.hpp"
#include "records/variables.hpp"

namespace tarven {

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // An all-blank field must leave here: substr would throw for a start at npos.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

FieldName QuantityLine::field(const char* part) const {
    return {variable >= 1 ? swept_variable(variable).name : "", part, variable};
}

QuantityLine read_quantity(const DeckLine& line, const QuantityLayout& layout, int variable) {
    QuantityLine q;
    // Set before the fields are read, because field() takes the quantity's name in their messages
    // from it.
    q.variable = variable;
    q.layout = layout;
    q.start = line.real(layout.start, q.field("start"));
    q.stop = line.real(layout.stop, q.field("stop"));
    q.step = line.real(layout.step, q.field("step"));
    q.code = line.integer(layout.code_first, layout.code_last, q.field("table code"));
    q.source = {.file = line.file(),
                .line = line.number(),
                .start_first = layout.start.first,
                .start_last = layout.start.last,
                .stop_first = layout.stop.first,
                .stop_last = layout.stop.last,
                .start_text = trimmed(line.columns(layout.start.first, layout.start.last)),
                .stop_text = trimmed(line.columns(layout.stop.first, layout.stop.last)),
                .step_text = trimmed(line.columns(layout.step.first, layout.step.last)),
                .stop = q.stop};
    // The largest of the three is kept: 0, 1 and 2 decimals in start, stop and step give 2.
    for (const RealField& f : {layout.start, layout.stop, layout.step}) {
        q.source.decimals = std::max(q.source.decimals, line.decimals(f));
    }
    return q;
}

namespace {

std::string code_place(const QuantityLine& q) {
    return field_place(q.source.file, q.source.line, q.layout.code_first, q.layout.code_last) + ": " +
           q.field("table code").text();
}

}  // namespace

bool table_switch(const QuantityLine& q) {
    if (q.code == 0 || q.code == 1) return q.code == 1;
    throw Stop{
        15,
        {},
        "tarven: " + code_place(q) + ": " + std::to_string(q.code) + ": must be 0 (a range) or 1 (a table)"};
}

int range_count(const QuantityLine& q) {
    // Tested ahead of loop(), so that this case gets error 20 and its own text. START 5, STOP 9,
    // step 0 stops here; START 5, STOP 5, step 0 goes on to loop().
    if (q.step == 0.0f && q.stop != q.start) {
        throw Stop{
            20,
            {},
            "tarven: " + field_place(q.source.file, q.source.line, q.layout.step.first, q.layout.step.last) +
                ": " + q.field("step").text() + ": 0: a step of 0 gives one value, so STOP (" +
                list_directed(q.stop) + ") must equal START (" + list_directed(q.start) + ")"};
    }
    try {
        return loop(q.start, q.stop, q.step);
    } catch (Stop& stop) {
        // A range with more values than a run can sweep: say where it is.
        if (!stop.diagnostic.empty() && stop.error_code == 0) {
            // substr(8) cuts the leading "tarven: " off the old text, so the prefix is not printed
            // twice. A diagnostic reaching this point must therefore begin with it.
            stop.diagnostic =
                "tarven: " +
                field_place(q.source.file, q.source.line, q.layout.start.first, q.layout.step.last) + ": " +
                q.field("").quantity + ": " + stop.diagnostic.substr(8);
        }
        // The Stop was caught by reference, so the rethrown object carries the new text.
        throw;
    }
}

void ValueTable::no_block_for(const QuantityLine& q) const {
    const std::vector<ValueBlockUse>& taken = deck_.reading().value_blocks;
    std::string text = "tarven: " + code_place(q) + ": 1: " + value_table_file + " has no block " +
                       std::to_string(taken.size() + 1) + " for it";
    if (file_) text += ": it ends after line " + std::to_string(file_->line_count());
    if (!taken.empty()) {
        text += taken.size() == 1 ? ", after the block of " : ", after the blocks of ";
        for (std::size_t n = 0; n < taken.size(); ++n) {
            // Three earlier blocks are joined as "A, B and C".
            if (n > 0) text += n + 1 == taken.size() ? " and " : ", ";
            text += taken[n].name.quantity + " (" + taken[n].file + ":" + std::to_string(taken[n].line) + ")";
        }
    }
    text += "; the blocks are taken in reading order, one per table code 1";
    throw Stop{0, {}, text};
}

TableBlock ValueTable::read_table(const QuantityLine& q) {
    if (!file_) {
        // With an error code passed, exists() does not throw; a failed lookup counts as a missing
        // file.
        std::error_code ignored;
        if (!std::filesystem::exists(deck_.path() / value_table_file, ignored)) {
            stop_with_diagnostic(code_place(q) + ": 1: the deck has no " + value_table_file +
                                 " to take its values from");
        }
        file_ = std::make_unique<DeckFile>(deck_, value_table_file, false);
        if (!file_->has_lines(4)) no_block_for(q);
        file_->skip(4);
    }
    // Four comment lines, then the count.
    if (!file_->has_lines(5)) no_block_for(q);
    file_->skip(4);
    const DeckLine count_line = file_->next();
    TableBlock block;
    block.count = count_line.integer(34, 35, {q.field("").quantity, "number of table values", q.variable});
    // The upper bound keeps the rows inside block.values.
    if (block.count < 1 || block.count > max_table_values) {
        stop_with_diagnostic(
            field_place(file_->name(), count_line.number(), 34, 35) + ": " + q.field("").quantity +
            " number of table values: " + std::to_string(block.count) + ": a block must hold 1 to 99 values");
    }
    // Noted once the count is accepted but before the values are read, so a block with an
    // unreadable value is already listed.
    deck_.reading().value_blocks.push_back({q.field("table code"), q.source.file, q.source.line,
                                            q.layout.code_first, q.layout.code_last, count_line.number()});
    file_->skip(1);
    for (int row = 0; row < block.count; ++row) {
        const DeckLine line = file_->next();
        if (row == 0) block.first_line = line.number();
        block.values[static_cast<std::size_t>(row)] =
            line.real(value_table_field, {q.field("").quantity, "table value", q.variable});
        block.decimals = std::max(block.decimals, line.decimals(value_table_field));
    }
    return block;
}

}  // namespace tarven
