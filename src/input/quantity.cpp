#include "input/quantity.hpp"

#include "common/stop.hpp"

namespace tarven {

QuantityLine read_quantity(const DeckLine& line, const QuantityLayout& layout) {
    QuantityLine q;
    q.start = line.real(layout.start);
    q.stop = line.real(layout.stop);
    q.step = line.real(layout.step);
    q.code = line.integer(layout.code_first, layout.code_last);
    return q;
}

TableBlock ValueTable::read_table() {
    if (!file_) {
        file_ = std::make_unique<DeckFile>(dir_, "parameter_value_table.input");
        file_->skip(4);
    }
    file_->skip(4);
    const DeckLine count_line = file_->next();
    TableBlock block;
    block.count = count_line.integer(34, 35);
    if (block.count < 1 || block.count > max_table_values) {
        stop_with_diagnostic(file_->name() + ", line " + std::to_string(count_line.number()) +
                             ", columns 34-35: a block must hold 1 to 99 values, not " +
                             std::to_string(block.count));
    }
    file_->skip(1);
    for (int row = 0; row < block.count; ++row) {
        block.values[static_cast<std::size_t>(row)] = file_->next().real(19, 27, 4);
    }
    return block;
}

}  // namespace tarven
