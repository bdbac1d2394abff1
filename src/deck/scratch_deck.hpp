#pragma once
// A scratch copy of a deck's files, in a directory of this process alone, removed with the object:
// the deck editor reads its edits there, and --check repairs a field there to read on.
#include <filesystem>
#include <map>
#include <string>

#include "common/scratch_directory.hpp"
#include "common/stop.hpp"

namespace tarven {

class ScratchDeck {
public:
    // The files of `files` (name: bytes); a DeckError when they cannot be written.
    explicit ScratchDeck(const std::map<std::string, std::string>& files);
    // The regular files of the deck directory `deck`.
    explicit ScratchDeck(const std::filesystem::path& deck);

    const std::filesystem::path& dir() const { return scratch_.dir(); }
    // A text of the readers with the scratch directory named as the deck.
    std::string named(std::string text) const;
    // Repairs the field at `spot` so that the deck reads on: its digits, one sign and one
    // decimal point are kept, right-aligned (usually the value meant: "2x.0" becomes "2.0"),
    // or it is blanked (a blank field reads as zero).
    void repair(const FieldSpot& spot) const;

private:
    ScratchDirectory scratch_;
};

}  // namespace tarven
