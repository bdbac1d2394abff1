#pragma once
// The rows of a CSV file the program writes (results.csv, layers.csv), by column name: for tests
// that look up a few values by what they are rather than where they stand.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/deck.hpp"

namespace tarven::testing {

using CsvRow = std::map<std::string, std::string>;

inline std::vector<CsvRow> csv_rows(const std::filesystem::path& file) {
    const auto cells = [](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> out;
        std::stringstream in(line);
        for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
        return out;
    };
    const std::vector<std::string> lines = read_lines(file);
    std::vector<CsvRow> rows;
    if (lines.empty()) return rows;
    const std::vector<std::string> names = cells(lines.front());
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::vector<std::string> values = cells(lines[n]);
        CsvRow row;
        for (std::size_t c = 0; c < names.size() && c < values.size(); ++c) row[names[c]] = values[c];
        rows.push_back(std::move(row));
    }
    return rows;
}

// The number in `column` of `row`.
inline double csv_number(const CsvRow& row, const std::string& column) { return std::stod(row.at(column)); }

}  // namespace tarven::testing
