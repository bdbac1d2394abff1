#pragma once
// --check reads a deck past its fields that are not numbers, to report every one at once.
#include <filesystem>
#include <memory>
#include <ostream>

#include "input/deck_file.hpp"
#include "records/records.hpp"

namespace tarven {

// Reads the deck for --check. A field that is not a number is reported, repaired in a scratch
// copy of the deck and the deck read again, so that every such field is reported at once; any
// other stop is rethrown when no field was reported (after one, it may follow from the
// repair, and so may the values of a repaired deck). Returns whether the deck was read without a
// bad field; `read` holds what the readers read, up to a stop.
bool read_reporting_fields(const std::filesystem::path& deck, Records& records, std::ostream& diagnostics,
                           std::unique_ptr<DeckDirectory>& read);

}  // namespace tarven
