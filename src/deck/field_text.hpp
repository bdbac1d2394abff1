#pragma once
// The text of a deck's fields as the readers read them and as an edit writes them: decimals
// read by the field rules and written in the fewest columns, and the lines of a file kept with
// their own line ends.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarven {

// The decimal a text means in fixed notation without superfluous zeros ("+0.3500": "0.35",
// "1.5E3": "1500", "-0": "0"); none when it is not a decimal number or its exponent is beyond
// +-60.
std::optional<std::string> canonical_decimal(const std::string& text);
// The decimal a real field means by the field rules: blanks ignored, an all-blank field 0, no
// decimal point: `decimals` implied decimals. None when the field is not a number.
std::optional<std::string> field_decimal(const std::string& text, int decimals);
// The text of decimal `decimal` in a real field `width` columns wide: right-aligned, always with
// a decimal point, in the first form that fits of "0.35", ".35" and "3.5E-1". None when none
// fits or the value lies beyond single precision.
std::optional<std::string> real_field_text(const std::string& decimal, int width);
// An integer right-aligned in `width` columns; none when it does not fit.
std::optional<std::string> integer_field_text(long long value, int width);
// Whether a decimal lies within single precision.
bool fits_single_precision(const std::string& decimal);

// The lines of a file, each with its own line end, so that the bytes of an untouched line stay.
struct TextLines {
    std::vector<std::string> text;
    std::vector<std::string> ends;  // "\n", "\r\n" or "" (a last line without one)

    explicit TextLines(const std::string& content) {
        std::size_t at = 0;
        while (at < content.size()) {
            std::size_t end = content.find('\n', at);
            std::string line = content.substr(at, end == std::string::npos ? std::string::npos : end - at);
            std::string ending = end == std::string::npos ? "" : "\n";
            if (!line.empty() && line.back() == '\r' && !ending.empty()) {
                line.pop_back();
                ending = "\r\n";
            }
            text.push_back(std::move(line));
            ends.push_back(std::move(ending));
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    // The line end new lines get: that of the first line, or "\n".
    std::string usual_end() const {
        for (const std::string& e : ends) {
            if (!e.empty()) return e;
        }
        return "\n";
    }
    // Inserts `lines` before line `before` (1-based; size() + 1 appends).
    void insert(int before, const std::vector<std::string>& lines) {
        const std::string end = usual_end();
        const auto at = static_cast<std::size_t>(before - 1);
        if (at == text.size() && !ends.empty() && ends.back().empty()) ends.back() = end;
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), lines.begin(), lines.end());
        ends.insert(ends.begin() + static_cast<std::ptrdiff_t>(at), lines.size(), end);
    }
    // Removes lines first..last (1-based, inclusive).
    void erase(int first, int last) {
        if (last < first) return;
        text.erase(text.begin() + first - 1, text.begin() + last);
        ends.erase(ends.begin() + first - 1, ends.begin() + last);
    }
    void put(int line, int first, int last, const std::string& field) {
        while (static_cast<int>(text.size()) < line) {
            if (!ends.empty() && ends.back().empty()) ends.back() = usual_end();
            text.emplace_back();
            ends.push_back(usual_end());
        }
        std::string& l = text[static_cast<std::size_t>(line - 1)];
        if (static_cast<int>(l.size()) < last) l.resize(static_cast<std::size_t>(last), ' ');
        l.replace(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1), field);
    }
    int size() const { return static_cast<int>(text.size()); }
    std::string str() const {
        std::string out;
        for (std::size_t n = 0; n < text.size(); ++n) out += text[n] + ends[n];
        return out;
    }
};

}  // namespace tarven
