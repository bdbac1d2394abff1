#pragma once
// Writes a crown constituent's size-distribution file by its documented layout: the form code on
// line 9 (columns 18-19), sigma of ln d on line 14 (columns 18-23), the class count on line 19
// (columns 18-19) and one class a line from line 23: diameter 9-16, size 19-26, weight 29-38.
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/deck.hpp"

namespace tarven::testing {

struct SizesFile {
    std::string form = "1";
    std::string spread;                               // line 14
    std::string count;                                // line 19; the number of classes when empty
    std::vector<std::array<std::string, 3>> classes;  // diameter, size, weight as written
};

inline std::string sizes_text(const SizesFile& s) {
    TextFile f(22);
    for (int line = 1; line <= 22; ++line) f.set_line(line, "comment line " + std::to_string(line));
    f.set_line(9, "size form");
    f.put(9, 18, 19, s.form);
    f.set_line(14, "sigma of ln d");
    f.put(14, 18, 23, s.spread);
    f.set_line(19, "size classes");
    f.put(19, 18, 19, s.count.empty() ? std::to_string(s.classes.size()) : s.count);
    for (std::size_t n = 0; n < s.classes.size(); ++n) {
        const int line = 23 + static_cast<int>(n);
        f.set_line(line, "class " + std::to_string(n + 1));
        f.put(line, 9, 16, s.classes[n][0]);
        f.put(line, 19, 26, s.classes[n][1]);
        f.put(line, 29, 38, s.classes[n][2]);
    }
    return f.str();
}

inline void write_sizes(const std::filesystem::path& deck, const std::string& name, const SizesFile& s) {
    std::ofstream(deck / name, std::ios::binary | std::ios::trunc) << sizes_text(s);
}

}  // namespace tarven::testing
