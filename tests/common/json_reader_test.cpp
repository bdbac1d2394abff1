// The JSON reader against the grammar of RFC 8259: whitespace anywhere between tokens, every
// escape, numbers as written; and the texts the grammar refuses, each with where it fails.
#include "common/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarven {
namespace {

using Kind = JsonValue::Kind;

TEST(JsonReader, ReadsValuesWhateverTheirWhitespace) {
    const std::string layouts[] = {
        R"({"a": [1, true, null], "b": {"c": "x"}})",
        "{\"a\":[1,true,null],\"b\":{\"c\":\"x\"}}",
        "\r\n\t{ \"a\"\r\n :\t[ 1 ,\r\n true , null ] ,\n\n\"b\" : { \"c\" : \"x\" } }\r\n",
    };
    for (const std::string& text : layouts) {
        SCOPED_TRACE(text);
        JsonError error;
        const auto v = read_json(text, error);
        ASSERT_TRUE(v) << error.text();
        ASSERT_EQ(v->kind, Kind::object);
        const JsonValue* a = v->member("a");
        ASSERT_TRUE(a != nullptr && a->kind == Kind::array && a->items.size() == 3u);
        EXPECT_EQ(json_whole_number(a->items[0]), 1);
        EXPECT_TRUE(a->items[1].kind == Kind::boolean && a->items[1].boolean);
        EXPECT_EQ(a->items[2].kind, Kind::null);
        const JsonValue* c = v->member("b") ? v->member("b")->member("c") : nullptr;
        ASSERT_TRUE(c != nullptr && c->kind == Kind::string);
        EXPECT_EQ(c->text, "x");
        EXPECT_EQ(v->member("d"), nullptr);
    }
}

TEST(JsonReader, StringsUnescapeEveryEscape) {
    const struct {
        const char* json;
        std::string text;
    } cases[] = {
        {R"("plain")", "plain"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},  // A, e acute, euro sign in UTF-8
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},             // a surrogate pair: U+1F600
        {"\"\xC3\xA9\"", "\xC3\xA9"},                          // UTF-8 as it is
        {R"("")", ""},
    };
    for (const auto& c : cases) {
        JsonError error;
        const auto v = read_json(c.json, error);
        ASSERT_TRUE(v) << c.json << ": " << error.text();
        EXPECT_EQ(v->kind, Kind::string);
        EXPECT_EQ(v->text, c.text) << c.json;
    }
}

TEST(JsonReader, NumbersKeepTheirTextAndWholeNumbersReadExactly) {
    const struct {
        const char* json;
        std::optional<long long> whole;
    } cases[] = {
        {"0", 0},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt},  // beyond a long long
        {"-1", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"-0.5E-7", std::nullopt},
    };
    for (const auto& c : cases) {
        JsonError error;
        const auto v = read_json(c.json, error);
        ASSERT_TRUE(v) << c.json << ": " << error.text();
        EXPECT_EQ(v->kind, Kind::number);
        EXPECT_EQ(v->text, c.json);
        EXPECT_EQ(json_whole_number(*v), c.whole) << c.json;
    }
}

TEST(JsonReader, TheLastOfTwoMembersOfOneNameCounts) {
    JsonError error;
    const auto v = read_json(R"({"k": 1, "k": 2})", error);
    ASSERT_TRUE(v);
    EXPECT_EQ(json_whole_number(*v->member("k")), 2);
}

TEST(JsonReader, RefusesWhatTheGrammarDoesNotAllowSayingWhere) {
    const struct {
        std::string json;
        const char* what;
        int line, column;
    } cases[] = {
        {"", "the text ends where a value should be", 1, 1},
        {"not json", "expected a value", 1, 1},
        {"{\"a\": 1,\n \"b\" 2}", "expected ':' after a member name", 2, 6},
        {"{\"a\": 1 \"b\": 2}", "expected ',' or '}'", 1, 9},
        {"[1, 2", "the text ends before the array is closed", 1, 6},
        {"{\"a\": 1", "the text ends before the object is closed", 1, 8},
        {"[1 2]", "expected ',' or ']'", 1, 4},
        {"{\"a\": 1,}", "expected a member name in quotes", 1, 9},
        {"[1,]", "expected a value", 1, 4},
        {"{'a': 1}", "expected a member name in quotes", 1, 2},
        {"\"open", "a string is not closed", 1, 6},
        {"\"a\nb\"", "a control character inside a string", 1, 3},
        {R"("\x")", "an unknown escape in a string", 1, 3},
        {R"("\u12")", "a \\u escape needs four hexadecimal digits", 1, 4},
        {R"("\ud83d")", "a lone surrogate in a \\u escape", 1, 8},
        {"01", "text after the end of the value", 1, 2},
        {"1.", "expected digits after the decimal point", 1, 3},
        {"1e", "expected digits in the exponent", 1, 3},
        {"-", "expected a value", 1, 1},
        {"tru", "expected a value", 1, 1},
        {"{} {}", "text after the end of the value", 1, 4},
        {std::string(65, '[') + std::string(65, ']'), "objects and arrays nested deeper than 64", 1, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        JsonError error;
        EXPECT_FALSE(read_json(c.json, error));
        EXPECT_EQ(error.what, c.what);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
    }
}

}  // namespace
}  // namespace tarven
