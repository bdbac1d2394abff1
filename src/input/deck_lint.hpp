#pragma once
// Fields of a deck that read by the rules of the format but probably do not say what was meant:
// a number without a decimal point whose implied decimals change it, a sign or a digit outside
// every field, a number that runs across a field boundary, a quantity line left blank where a
// neighbouring line holds its numbers, a range whose last value lies beyond STOP or whose START
// lies beyond STOP, a quantity with several values that its loop level never sweeps, and value
// table blocks that no table code takes or that describe another quantity.
//
// These are warnings: the values read stay as the rules of the format give them.
#include <string>
#include <vector>

#include "input/deck_file.hpp"
#include "records/records.hpp"

namespace tarven {

// Each finding as one line "file:line:columns: quantity: ...", without the program's name, in
// reading order. `deck` is the directory the readers read, `records` what they read from it.
std::vector<std::string> deck_findings(const DeckDirectory& deck, const Records& records);

// The findings about single fields of a deck whose reading stopped part of the way: every field
// read so far, whatever its quantity's values became.
std::vector<std::string> deck_field_findings(const DeckDirectory& deck, const Records& records);

// The line a run prints for `count` findings.
std::string findings_summary(std::size_t count);

}  // namespace tarven
