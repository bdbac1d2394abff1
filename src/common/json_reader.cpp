#include "common/json_reader.hpp"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace tarven {

namespace {

class Reader {
public:
    Reader(std::string_view text, int max_depth) : text_(text), max_depth_(max_depth) {}

    std::optional<JsonValue> document(JsonError& error) {
        JsonValue value;
        skip_space();
        if (!read_value(value, 0)) {
            error = error_;
            return std::nullopt;
        }
        skip_space();
        if (at_ < text_.size()) {
            fail("text after the end of the value");
            error = error_;
            return std::nullopt;
        }
        return value;
    }

private:
    bool fail(const std::string& what) {
        int line = 1, column = 1;
        for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        error_ = {what, line, column};
        return false;
    }

    // Space, tab, line feed and carriage return, the whitespace of JSON.
    void skip_space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool next_is(char c) const { return at_ < text_.size() && text_[at_] == c; }

    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return fail("expected a value");
        at_ += word.size();
        return true;
    }

    bool read_value(JsonValue& value, int depth) {
        if (at_ >= text_.size()) return fail("the text ends where a value should be");
        switch (text_[at_]) {
            case '{': return read_object(value, depth + 1);
            case '[': return read_array(value, depth + 1);
            case '"': value.kind = JsonValue::Kind::string; return read_string(value.text);
            case 't': value.kind = JsonValue::Kind::boolean, value.boolean = true; return literal("true");
            case 'f': value.kind = JsonValue::Kind::boolean, value.boolean = false; return literal("false");
            case 'n': value.kind = JsonValue::Kind::null; return literal("null");
            default: value.kind = JsonValue::Kind::number; return read_number(value.text);
        }
    }

    bool read_object(JsonValue& value, int depth) {
        if (depth > max_depth_)
            return fail("objects and arrays nested deeper than " + std::to_string(max_depth_));
        value.kind = JsonValue::Kind::object;
        ++at_;
        skip_space();
        if (next_is('}')) {
            ++at_;
            return true;
        }
        for (;;) {
            skip_space();
            if (!next_is('"')) return fail("expected a member name in quotes");
            std::string key;
            if (!read_string(key)) return false;
            skip_space();
            if (!next_is(':')) return fail("expected ':' after a member name");
            ++at_;
            skip_space();
            JsonValue member;
            if (!read_value(member, depth)) return false;
            value.member_names.push_back(std::move(key));
            value.member_values.push_back(std::move(member));
            skip_space();
            if (next_is(',')) {
                ++at_;
                continue;
            }
            if (next_is('}')) {
                ++at_;
                return true;
            }
            return fail(at_ >= text_.size() ? "the text ends before the object is closed"
                                            : "expected ',' or '}'");
        }
    }

    bool read_array(JsonValue& value, int depth) {
        if (depth > max_depth_)
            return fail("objects and arrays nested deeper than " + std::to_string(max_depth_));
        value.kind = JsonValue::Kind::array;
        ++at_;
        skip_space();
        if (next_is(']')) {
            ++at_;
            return true;
        }
        for (;;) {
            skip_space();
            JsonValue item;
            if (!read_value(item, depth)) return false;
            value.items.push_back(std::move(item));
            skip_space();
            if (next_is(',')) {
                ++at_;
                continue;
            }
            if (next_is(']')) {
                ++at_;
                return true;
            }
            return fail(at_ >= text_.size() ? "the text ends before the array is closed"
                                            : "expected ',' or ']'");
        }
    }

    static void append_utf8(std::string& out, unsigned long code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Four hexadecimal digits after "\u".
    bool hex4(unsigned long& code) {
        if (at_ + 4 > text_.size()) return fail("a \\u escape needs four hexadecimal digits");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_ + static_cast<std::size_t>(i)];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return fail("a \\u escape needs four hexadecimal digits");
            code = code * 16 + static_cast<unsigned long>(digit);
        }
        at_ += 4;
        return true;
    }

    bool read_string(std::string& out) {
        ++at_;  // the opening quote
        for (;;) {
            if (at_ >= text_.size()) return fail("a string is not closed");
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return fail("a control character inside a string");
            if (c != '\\') {
                out += c;
                ++at_;
                continue;
            }
            if (++at_ >= text_.size()) return fail("a string is not closed");
            const char e = text_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned long code = 0;
                    if (!hex4(code)) return false;
                    // A character beyond the basic plane comes as a high and a low surrogate.
                    if (code >= 0xD800 && code < 0xDC00) {
                        unsigned long low = 0;
                        if (text_.substr(at_, 2) != "\\u") return fail("a lone surrogate in a \\u escape");
                        at_ += 2;
                        if (!hex4(low)) return false;
                        if (low < 0xDC00 || low >= 0xE000) return fail("a lone surrogate in a \\u escape");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code < 0xE000) {
                        return fail("a lone surrogate in a \\u escape");
                    }
                    append_utf8(out, code);
                    break;
                }
                default: --at_; return fail("an unknown escape in a string");
            }
        }
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool read_number(std::string& out) {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t first = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ > first;
        };
        if (next_is('-')) ++at_;
        if (next_is('0')) {
            ++at_;
        } else if (!digits()) {
            at_ = start;
            return fail("expected a value");
        }
        if (next_is('.')) {
            ++at_;
            if (!digits()) return fail("expected digits after the decimal point");
        }
        if (next_is('e') || next_is('E')) {
            ++at_;
            if (next_is('+') || next_is('-')) ++at_;
            if (!digits()) return fail("expected digits in the exponent");
        }
        out.assign(text_.substr(start, at_ - start));
        return true;
    }

    std::string_view text_;
    int max_depth_;
    std::size_t at_ = 0;
    JsonError error_;
};

}  // namespace

const JsonValue* JsonValue::member(std::string_view key) const {
    if (kind != Kind::object) return nullptr;
    for (std::size_t n = member_names.size(); n > 0; --n) {
        if (member_names[n - 1] == key) return &member_values[n - 1];
    }
    return nullptr;
}

std::string JsonError::text() const {
    return what + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::optional<JsonValue> read_json(std::string_view text, JsonError& error, int max_depth) {
    return Reader(text, max_depth).document(error);
}

std::optional<long long> json_whole_number(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::number || value.text.empty()) return std::nullopt;
    for (const char c : value.text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(value.text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return n;
}

}  // namespace tarven
