#pragma once
// Decks for the benchmarks: a bundled example copied and edited field by field.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarven::bench {

// Writes `text` over the columns from `first` (1-based) of line `line` of `file`.
inline void overwrite(const std::filesystem::path& file, int line, int first, const std::string& text) {
    std::vector<std::string> lines;
    {
        std::ifstream in(file);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    std::string& l = lines.at(static_cast<std::size_t>(line - 1));
    if (l.size() < first - 1 + text.size()) l.resize(first - 1 + text.size(), ' ');
    l.replace(static_cast<std::size_t>(first - 1), text.size(), text);
    std::ofstream out(file, std::ios::trunc);
    for (const std::string& each : lines) out << each << '\n';
}

// A fresh copy of the deck in root/deck, with an empty root/output_dir beside it.
inline std::filesystem::path deck_copy(const std::filesystem::path& root, const std::filesystem::path& deck) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "output_dir");
    std::filesystem::copy(deck, root / "deck");
    return root / "deck";
}

// The same of a bundled example.
inline std::filesystem::path example_copy(const std::filesystem::path& root, const std::string& example) {
    return deck_copy(root, std::filesystem::path(TARVEN_EXAMPLES_DIR) / example);
}

// The loop level of each quantity of parameter_nesting.input (look angle is its line 14).
inline void set_level(const std::filesystem::path& deck, int quantity_line, int level) {
    overwrite(deck / "parameter_nesting.input", quantity_line, 23, "  " + std::to_string(level));
}

}  // namespace tarven::bench
