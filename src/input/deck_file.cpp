#include "input/deck_file.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "common/input_file.hpp"
#include "common/sha256.hpp"
#include "common/stop.hpp"

namespace tarven {

namespace {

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

std::string field_place(const std::string& file, int line, int first, int last) {
    std::string place = file + ":" + std::to_string(line) + ":" + std::to_string(first);
    if (last != first) place += "-" + std::to_string(last);
    return place;
}

const std::string& FileRead::text(int number) const {
    static const std::string none;
    if (number < 1 || number > static_cast<int>(lines.size())) return none;
    return lines[static_cast<std::size_t>(number - 1)];
}

const FileRead* DeckReading::file(const std::string& name) const {
    for (const FileRead& f : files) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

namespace {

bool reads_as_number(const std::string& text, int decimals) {
    if (without_blanks(text).empty()) return false;
    if (decimals < 0) {
        int ignored = 0;
        return parse_integer_field(text, ignored);
    }
    float ignored = 0.0f;
    return parse_real_field(text, decimals, ignored);
}

}  // namespace

std::string without_blanks(const std::string& text) {
    std::string kept;
    for (char c : text) {
        if (c != ' ') kept.push_back(c);
    }
    return kept;
}

std::string line_columns(const std::string& line, int first, int last) {
    std::string field;
    for (int col = first; col <= last; ++col) {
        const auto at = static_cast<std::size_t>(col - 1);
        field.push_back(at < line.size() ? line[at] : ' ');
    }
    return field;
}

std::string DeckLine::columns(int first, int last) const { return line_columns(text_, first, last); }

void DeckLine::bad_field(int first, int last, const FieldName& name, const std::string& why) const {
    const std::string quantity = name.quantity.empty() ? std::string() : name.text() + ": ";
    throw Stop{0,
               {},
               "tarven: " + field_place(file_, number_, first, last) + ": " + quantity + "\"" +
                   columns(first, last) + "\" " + why,
               1,
               {file_, number_, first, last}};
}

void DeckLine::stop_if_shifted(int first, int last, int decimals, const FieldName& name) const {
    if (record_ == nullptr || !record_->isolated_data_lines || name.quantity.empty()) return;
    for (const int neighbour : {number_ - 1, number_ + 1}) {
        if (!reads_as_number(line_columns(record_->text(neighbour), first, last), decimals)) continue;
        stop_with_diagnostic(file_ + ":" + std::to_string(number_) + ": this line should hold the " +
                             name.quantity + "; is a line missing or extra above it? (line " +
                             std::to_string(neighbour) + " holds a number in columns " +
                             std::to_string(first) + "-" + std::to_string(last) + ")");
    }
}

void DeckLine::keep(int first, int last, int decimals, float value, const FieldName& name) const {
    if (record_ == nullptr) return;
    record_->fields[number_].push_back(FieldRead{first, last, decimals, columns(first, last), value, name});
}

float DeckLine::real(RealField field, const FieldName& name) const {
    float value = 0.0f;
    if (!parse_real_field(columns(field.first, field.last), field.decimals, value)) {
        stop_if_shifted(field.first, field.last, field.decimals, name);
        bad_field(field.first, field.last, name, "is not a number");
    }
    keep(field.first, field.last, field.decimals, value, name);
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

int DeckLine::integer(int first, int last, const FieldName& name) const {
    int value = 0;
    if (!parse_integer_field(columns(first, last), value)) {
        stop_if_shifted(first, last, -1, name);
        bad_field(first, last, name, "is not an integer");
    }
    keep(first, last, -1, static_cast<float>(value), name);
    return value;
}

namespace {

// Up to `limit` bytes of `in`, from where it stands.
std::string read_at_most(std::istream& in, std::size_t limit) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit && in.read(buffer, sizeof buffer).gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

}  // namespace

DeckFile::DeckFile(const std::filesystem::path& dir, std::string name) : record_(&own_) {
    own_.name = std::move(name);
    load(dir);
}

DeckFile::DeckFile(DeckDirectory& deck, std::string name, bool isolated_data_lines) {
    DeckReading& reading = deck.reading();
    reading.files.push_back(FileRead{std::move(name), {}, {}, {}, isolated_data_lines});
    record_ = &reading.files.back();
    load(deck.path());
}

void DeckFile::load(const std::filesystem::path& dir) {
    const std::string& file = record_->name;
    if (const std::optional<std::string> why =
            input_file_refusal(dir / file, max_deck_file_bytes, "a deck file")) {
        stop_with_diagnostic("cannot read input file " + file + " in " + dir.string() + ": " + *why);
    }
    std::ifstream in(dir / file, std::ios::binary);
    if (!in) {
        stop_with_diagnostic("cannot open input file " + file + " in " + dir.string() + ": " +
                             std::strerror(errno));
    }
    try {
        // The bytes are read once: the lines and the digest a run records come from the same.
        const std::string bytes = read_at_most(in, max_deck_file_bytes + 1);
        if (bytes.size() > max_deck_file_bytes) {
            stop_with_diagnostic("cannot read input file " + file + " in " + dir.string() +
                                 ": it grew beyond the size of a deck file while it was read");
        }
        Sha256 digest;
        digest.update(bytes);
        record_->sha256 = digest.hex();
        for (std::string_view rest = bytes; !rest.empty();) {
            const std::size_t end = rest.find('\n');
            std::string text(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (text.size() > max_deck_line_chars) {
                stop_with_diagnostic(file + ":" + std::to_string(record_->lines.size() + 1) +
                                     ": the line holds " + std::to_string(text.size()) +
                                     " characters, more than the " + std::to_string(max_deck_line_chars) +
                                     " a deck line may have");
            }
            record_->lines.push_back(std::move(text));
        }
    } catch (const std::bad_alloc&) {
        record_->lines.clear();
        stop_with_diagnostic("out of memory reading " + file);
    }
    // A file whose lines end in a carriage return alone (an old Macintosh's) reads as one line;
    // say so rather than that the file ends early.
    if (record_->lines.size() == 1 && record_->lines.front().find('\r') != std::string::npos) {
        stop_with_diagnostic(
            file +
            ": its lines end in a carriage return alone (CR); save it with line feeds (LF or "
            "CR LF) as line ends");
    }
}

void DeckFile::skip(int count) {
    for (int k = 0; k < count; ++k) next();
}

bool DeckFile::has_lines(int count) const { return position_ + count <= line_count(); }

DeckLine DeckFile::line(int number) {
    if (number <= position_) {
        stop_with_internal_error(name() + ": line " + std::to_string(number) + " requested after line " +
                                 std::to_string(position_) + "; deck lines are read in order");
    }
    skip(number - position_ - 1);
    return next();
}

DeckLine DeckFile::next() {
    if (position_ >= line_count()) {
        stop_with_diagnostic(name() + " ends after line " + std::to_string(line_count()) + ", but line " +
                             std::to_string(position_ + 1) + " is required");
    }
    ++position_;
    return DeckLine(name(), position_, record_->lines[static_cast<std::size_t>(position_ - 1)], record_);
}

}  // namespace tarven
