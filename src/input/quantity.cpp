#include "input/quantity.hpp"

#include <algorithm>

#include "common/stop.hpp"

namespace tarven {

QuantityLine read_quantity(const DeckLine& line, const QuantityLayout& layout) {
    QuantityLine q;
    q.start = line.real(layout.start);
    q.stop = line.real(layout.stop);
    q.step = line.real(layout.step);
    q.code = line.integer(layout.code_first, layout.code_last);
    q.source = {line.file(), line.number(), layout.start.first, layout.start.last, layout.stop.first,
                layout.stop.last, 0};
    for (const RealField& f : {layout.start, layout.stop, layout.step}) {
        q.source.decimals = std::max(q.source.decimals, line.decimals(f));
    }
    return q;
}

TableBlock ValueTable::read_table() {
    if (!file_) {
        file_ = std::make_unique<DeckFile>(dir_, value_table_file);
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
        const DeckLine line = file_->next();
        if (row == 0) block.first_line = line.number();
        block.decimals = std::max(block.decimals, line.decimals(value_table_field));
        block.values[static_cast<std::size_t>(row)] = line.real(value_table_field);
    }
    return block;
}

}  // namespace tarven
