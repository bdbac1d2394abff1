#include "input/deck_file.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/stop.hpp"

namespace tarven {

namespace {

std::string without_blanks(const std::string& text) {
    std::string kept;
    for (char c : text) {
        if (c != ' ') kept.push_back(c);
    }
    return kept;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parse_real_field(const std::string& text, int decimals, float& value) {
    const std::string s = without_blanks(text);
    value = 0.0f;
    if (s.empty()) return true;

    std::size_t i = 0;
    std::string sign;
    if (s[i] == '+' || s[i] == '-') {
        if (s[i] == '-') sign = "-";
        ++i;
    }
    std::string digits;
    bool point = false;
    int digits_after_point = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (is_digit(c)) {
            digits.push_back(c);
            if (point) ++digits_after_point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return false;

    long exponent = 0;
    if (i < s.size()) {
        const char c = s[i];
        if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return false;
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            negative = s[i] == '-';
            ++i;
        }
        if (i == s.size()) return false;
        for (; i < s.size(); ++i) {
            if (!is_digit(s[i]) || exponent > 1000) return false;
            exponent = exponent * 10 + (s[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // The decimal value is digits x 10^(exponent - scale); converting its exact decimal
    // text gives the nearest single-precision value, as reading the field as written does.
    exponent -= point ? digits_after_point : decimals;
    const std::string canonical = sign + digits + "e" + std::to_string(exponent);
    value = std::strtof(canonical.c_str(), nullptr);
    // A magnitude beyond single precision is not a number a deck can mean.
    return !std::isinf(value);
}

bool parse_integer_field(const std::string& text, int& value) {
    const std::string s = without_blanks(text);
    value = 0;
    if (s.empty()) return true;
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        ++i;
    }
    if (i == s.size() || s.size() - i > 9) return false;
    for (; i < s.size(); ++i) {
        if (!is_digit(s[i])) return false;
        value = value * 10 + (s[i] - '0');
    }
    if (negative) value = -value;
    return true;
}

std::string DeckLine::columns(int first, int last) const {
    // Columns past the end of the line are blanks.
    std::string field;
    for (int col = first; col <= last; ++col) {
        const auto at = static_cast<std::size_t>(col - 1);
        field.push_back(at < text_.size() ? text_[at] : ' ');
    }
    return field;
}

void DeckLine::bad_field(int first, int last, const std::string& why) const {
    throw Stop{0,
               {},
               "tarven: " + file_ + ", line " + std::to_string(number_) + ", columns " + std::to_string(first) + "-" +
                   std::to_string(last) + ": \"" + columns(first, last) + "\" " + why,
               1,
               {file_, number_, first, last}};
}

float DeckLine::real(RealField field) const {
    float value = 0.0f;
    if (!parse_real_field(columns(field.first, field.last), field.decimals, value)) {
        bad_field(field.first, field.last, "is not a number");
    }
    return value;
}

int DeckLine::decimals(RealField field) const {
    const std::string text = columns(field.first, field.last);
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return field.decimals;
    int digits = 0;
    for (std::size_t i = point + 1; i < text.size() && (is_digit(text[i]) || text[i] == ' '); ++i) {
        if (is_digit(text[i])) ++digits;
    }
    return digits;
}

int DeckLine::integer(int first, int last) const {
    int value = 0;
    if (!parse_integer_field(columns(first, last), value)) {
        bad_field(first, last, "is not an integer");
    }
    return value;
}

DeckFile::DeckFile(const std::filesystem::path& dir, std::string name) : name_(std::move(name)) {
    std::error_code ignored;
    if (std::filesystem::is_directory(dir / name_, ignored)) {
        stop_with_diagnostic("cannot read input file " + name_ + " in " + dir.string() + ": it is a directory");
    }
    std::ifstream in(dir / name_);
    if (!in) {
        stop_with_diagnostic("cannot open input file " + name_ + " in " + dir.string() + ": " +
                             std::strerror(errno));
    }
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines_.push_back(std::move(text));
    }
}

void DeckFile::skip(int count) {
    for (int k = 0; k < count; ++k) next();
}

DeckLine DeckFile::line(int number) {
    if (number <= position_) {
        stop_with_internal_error(name_ + ": line " + std::to_string(number) + " requested after line " +
                                 std::to_string(position_) + "; deck lines are read in order");
    }
    skip(number - position_ - 1);
    return next();
}

DeckLine DeckFile::next() {
    if (position_ >= static_cast<int>(lines_.size())) {
        stop_with_diagnostic(name_ + " ends after line " + std::to_string(lines_.size()) +
                             ", but line " + std::to_string(position_ + 1) + " is required");
    }
    ++position_;
    return DeckLine(name_, position_, lines_[static_cast<std::size_t>(position_ - 1)]);
}

}  // namespace tarven
