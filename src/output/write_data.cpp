#include "output/write_data.hpp"

namespace tarven {

void format_output(Records&) {}

void OutputWriter::write_data(bool& new_family, Records& records, Console&) {
    if (!records.sweep.l_flags(flag::first_cycle_done)) {
        records.sweep.l_flags(flag::first_cycle_done) = true;
        new_family = true;
    }
}

void OutputWriter::finish() {}

}  // namespace tarven
