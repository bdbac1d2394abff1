#pragma once
// A reader of JSON text (RFC 8259, The JavaScript Object Notation (JSON) Data Interchange Format,
// 2017, DOI 10.17487/RFC8259): any whitespace between tokens, any order of an object's members,
// strings with every escape (\uXXXX pairs as UTF-8). It reads what a program wrote for another,
// whoever re-indented it; a number keeps its text, so that a whole number reads exactly.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarven {

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    std::string text;  // a string's characters, or a number as written
    std::vector<JsonValue> items;
    // An object's members in the order written, as names and values side by side (a vector of
    // pairs would hold the type inside its own definition, which not every library allows).
    std::vector<std::string> member_names;
    std::vector<JsonValue> member_values;

    // The member `key` of an object (the last one of that name); null when there is none or
    // this is no object.
    const JsonValue* member(std::string_view key) const;
};

// Where and why a text is not JSON: "expected ',' or '}' at line 3, column 17".
struct JsonError {
    std::string what;
    int line = 0, column = 0;
    std::string text() const;
};

// The value of the whole of `text` (whitespace around it allowed); none, with `error`, when the
// text is not JSON or nests deeper than `max_depth` arrays and objects.
std::optional<JsonValue> read_json(std::string_view text, JsonError& error, int max_depth = 64);

// A number that is a whole number from 0 to the largest long long, written without a fraction
// or an exponent.
std::optional<long long> json_whole_number(const JsonValue& value);

}  // namespace tarven
