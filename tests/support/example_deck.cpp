#include "support/example_deck.hpp"

#include <fstream>

#include "support/deck.hpp"

namespace tarven::testing {

namespace {

void apply(const std::filesystem::path& deck, const DeckEdit& edit) {
    std::vector<std::string> lines = read_lines(deck / edit.file);
    const auto at = lines.begin() + (edit.line - 1);
    switch (edit.action) {
        case DeckEdit::Action::remove: lines.erase(at); break;
        case DeckEdit::Action::insert_comment: lines.insert(at, "an extra comment line"); break;
        case DeckEdit::Action::insert_blank: lines.insert(at, ""); break;
        case DeckEdit::Action::put: {
            TextFile text;
            for (std::size_t n = 0; n < lines.size(); ++n) text.set_line(static_cast<int>(n + 1), lines[n]);
            text.put(edit.line, edit.first, edit.last, edit.text);
            std::ofstream(deck / edit.file, std::ios::binary | std::ios::trunc) << text.str();
            return;
        }
    }
    std::ofstream out(deck / edit.file, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << '\n';
}

}  // namespace

std::filesystem::path example_deck(const std::filesystem::path& root, const std::string& example,
                                   const std::vector<DeckEdit>& edits) {
    const std::filesystem::path deck = root / "deck";
    std::filesystem::copy(std::filesystem::path(TARVEN_EXAMPLES_DIR) / example, deck);
    std::filesystem::create_directories(root / "output_dir");
    for (const DeckEdit& edit : edits) apply(deck, edit);
    return deck;
}

}  // namespace tarven::testing
