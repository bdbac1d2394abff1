/*
 * Converts between single-precision values, fixed-notation text and integers scaled by a power of
 * ten. decimals_of is the shared check: shortest_decimal uses it to reject text with too many
 * decimals, and padded_to uses it to find how many zeros to add. scaled_decimal and scaled_text go
 * opposite ways between a value and its scaled integer.
 */
#include "common/decimal_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/console.hpp"

namespace tarven {

std::optional<std::string> shortest_decimal(float v, int decimals) {
    if (!std::isfinite(v)) return std::nullopt;
    // Negative zero also compares equal to 0.0f, so it gives "0" without a sign.
    if (v == 0.0f) return "0";
    // The shortest fixed-notation text that reads back has the fewest decimals of all that do.
    char text[64];
    // to_chars writes no terminating null, so the end pointer bounds the string.
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr;
    std::string shortest(text, end);
    if (decimals_of(shortest) > decimals) return std::nullopt;
    return shortest;
}

std::string decimal_text(float v, int decimals) {
    if (std::optional<std::string> text = shortest_decimal(v, decimals)) return *text;
    return list_directed(v);
}

std::optional<long long> scaled_decimal(float v, int decimals) {
    constexpr int digits_of_long_long = std::numeric_limits<long long>::digits10;
    if (!std::isfinite(v) || decimals < 0 || decimals > digits_of_long_long) return std::nullopt;
    char text[80];
    // printf does the rounding, and dropping the point does the scaling: 0.35 with 2 decimals
    // prints "0.35", leaves "035" and ends as 35.
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(v));
    std::string digits;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c >= '0' && *c <= '9') digits += *c;
    }
    while (digits.size() > 1 && digits.front() == '0') digits.erase(0, 1);
    // Counted after the leading zeros are gone; at most digits10 digits always fit, so stoll
    // cannot overflow.
    if (static_cast<int>(digits.size()) > digits_of_long_long) return std::nullopt;
    const long long magnitude = std::stoll(digits);
    return text[0] == '-' ? -magnitude : magnitude;
}

std::string scaled_text(long long scaled, int decimals) {
    if (scaled == 0) return "0";
    // Negating in unsigned arithmetic also holds for the smallest long long, whose magnitude has
    // no signed counterpart.
    const unsigned long long magnitude =
        scaled < 0 ? 0ull - static_cast<unsigned long long>(scaled) : static_cast<unsigned long long>(scaled);
    std::string digits = std::to_string(magnitude);
    const auto fraction = static_cast<std::size_t>(std::max(decimals, 0));
    // Leading zeros leave at least one digit before the point: 5 with 2 decimals becomes "005",
    // then "0.05".
    if (digits.size() <= fraction) digits = std::string(fraction + 1 - digits.size(), '0') + digits;
    const std::size_t whole = digits.size() - fraction;
    std::string after = digits.substr(whole);
    while (!after.empty() && after.back() == '0') after.pop_back();
    return (scaled < 0 ? "-" : "") + digits.substr(0, whole) + (after.empty() ? "" : "." + after);
}

int decimals_of(std::string_view text) {
    std::size_t i = !text.empty() && text.front() == '-' ? 1 : 0;
    int before = 0, after = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++before;
    const bool point = i < text.size() && text[i] == '.';
    if (point) {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++after;
    }
    // Leftover characters, as in "4e-05", or a point without digits on both sides, as in ".5" and
    // "5.", are refused.
    if (i != text.size() || before == 0 || (point && after == 0)) return -1;
    return after;
}

std::string padded_to(std::string text, int decimals) {
    const int has = decimals_of(text);
    if (has < 0 || has >= decimals) return text;
    if (has == 0) text += '.';
    text.append(static_cast<std::size_t>(decimals - has), '0');
    return text;
}

}  // namespace tarven
