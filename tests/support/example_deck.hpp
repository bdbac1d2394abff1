#pragma once
// Decks made from a bundled example by small edits, as a user copies an example and edits a few
// lines.
#include <filesystem>
#include <string>
#include <vector>

namespace tarven::testing {

// One edit of one line of a deck file: `text` written right-aligned into columns first..last, or
// the line removed, or a comment line or an empty line inserted above it.
struct DeckEdit {
    enum class Action { put, remove, insert_comment, insert_blank };
    std::string file;
    int line = 0;
    int first = 0, last = 0;
    std::string text;
    Action action = Action::put;
};

// `text` exactly over the columns from `first` on (its blanks written too).
inline DeckEdit overwrite(std::string file, int line, int first, std::string text) {
    const int last = first + static_cast<int>(text.size()) - 1;
    return {std::move(file), line, first, last, std::move(text)};
}
inline DeckEdit remove_line(std::string file, int line) {
    return {std::move(file), line, 0, 0, {}, DeckEdit::Action::remove};
}
inline DeckEdit insert_comment_line(std::string file, int line) {
    return {std::move(file), line, 0, 0, {}, DeckEdit::Action::insert_comment};
}
inline DeckEdit insert_blank_line(std::string file, int line) {
    return {std::move(file), line, 0, 0, {}, DeckEdit::Action::insert_blank};
}

// A copy of the bundled example `example` with the edits made, in root/deck beside an empty
// root/output_dir; returns root/deck.
std::filesystem::path example_deck(const std::filesystem::path& root, const std::string& example,
                                   const std::vector<DeckEdit>& edits);

}  // namespace tarven::testing
